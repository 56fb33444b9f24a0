// Shared by the probe's pages: run named checks, report each to the probe.
const shell = window.__OVRIN_SHELL__;
const invoke = (cmd, args) => shell.core.invoke(cmd, args);

async function report(name, ok, detail) {
  await invoke('report', { name, ok: !!ok, detail: String(detail === undefined ? '' : detail) });
}

async function check(name, fn) {
  try {
    const [ok, detail] = await fn();
    await report(name, ok, detail);
  } catch (e) {
    await report(name, false, 'threw: ' + (e && e.message || e));
  }
}

async function rejection(promise) {
  try {
    const value = await promise;
    return 'resolved: ' + JSON.stringify(value);
  } catch (e) {
    return e;
  }
}

function nextEvent(name, timeoutMs = 3000) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject('no event ' + name), timeoutMs);
    shell.event.listen(name, (e) => { clearTimeout(timer); resolve(e); }).catch(reject);
  });
}
