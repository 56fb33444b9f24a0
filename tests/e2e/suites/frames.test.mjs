// What a page and the frames inside it can do with the page API beyond their own standing: a
// frame that borrows the top page's realm through document.domain, a page that registers
// listeners without end, and error texts that would echo a huge name back.
import { assert, e2eTest } from '../lib/index.mjs';

const needs = { needs: ['program'], timeout: 120000 };
const env = { OVRIN_SHARED_SIGNIN: '0' };
const CLOSED = 'the command channel is closed for this document: its domain was relaxed';
const closed = { ok: false, error: CLOSED };

// Page code, top page: calls before and after setting document.domain to `relax.to` (or not
// at all), by assignment or through the setter of a blank frame's realm, then loads a frame
// on a sub-domain that relaxes to the maker's domain and reaches for the top page's API.
const topPage = async (e2e, relax) => {
  const shell = window.__OVRIN_SHELL__;
  const call = async (p) => { try { return { ok: true, value: await p }; } catch (e) { return { ok: false, error: String(e) }; } };
  const calls = async () => ({
    version: await e2e.invoke('plugin:app|version'),
    listen: await call(shell.event.listen('frames-probe', () => {})),
    emit: await call(shell.event.emit('frames-probe', 1)),
  });
  const before = await calls();
  let domain = null;
  if (relax) {
    const to = relax.to === 'own host' ? location.hostname : relax.to;
    try {
      if (relax.how === 'assign') {
        document.domain = to;
      } else {
        const blank = document.body.appendChild(document.createElement('iframe'));
        Object.getOwnPropertyDescriptor(blank.contentWindow.Document.prototype, 'domain').set.call(document, to);
      }
      domain = document.domain;
    } catch (e) {
      domain = `setting document.domain threw: ${e}`;
    }
  }
  const after = await calls();
  const frameDone = new Promise((resolve) => addEventListener('message', (m) => m.data === 'frame-done' && resolve()));
  const frame = document.createElement('iframe');
  frame.src = 'https://x.y.ovrin.example/e2e/borrower';
  document.body.appendChild(frame);
  await frameDone;
  return { before, domain, after, afterFrame: await e2e.invoke('plugin:app|version') };
};

// Page code, the frame: relaxes its domain and calls through the top page's API.
const borrower = async () => {
  const call = async (f) => { try { return { ok: true, value: await f() }; } catch (e) { return { ok: false, error: String(e) }; } };
  const out = {};
  try { document.domain = 'ovrin.example'; out.domain = document.domain; }
  catch (e) { out.domain = `setting document.domain threw: ${e}`; }
  try { out.shell = typeof parent.__OVRIN_SHELL__; } catch (e) { out.shell = e.name; }
  if (out.shell === 'object') {
    const shell = parent.__OVRIN_SHELL__;
    out.ready = await call(() => shell.core.invoke('ovrin_app_ready'));
    out.gate = await call(() => shell.core.invoke('ovrin_gate_open'));
    out.version = await call(() => shell.core.invoke('plugin:app|version'));
    out.listen = await call(() => shell.event.listen('frames-probe', () => {}));
    out.emit = await call(() => shell.event.emit('frames-probe', 2));
    out.unlisten = await call(() => shell.event.unlisten(1));
    // The top page's native side, called straight, serves a relaxed frame no more than its API.
    const native = parent.__OVRIN_SHELL_NATIVE__;
    out.native = native ? await call(() => new Promise((resolve, reject) => native('plugin:app|version', '{}', resolve, reject)))
      : 'absent';
  }
  parent.postMessage('frame-done', '*');
  return out;
};

async function runFrameCase(s, relax) {
  s.platform.reset();
  s.platform.scenario('play.ovrin.example/app/orbit-pad', topPage, relax);
  s.platform.scenario('x.y.ovrin.example/e2e/borrower', borrower);
  const app = s.launch([], { env });
  const host = (h) => (r) => r.host === h;
  const top = (await s.platform.waitReport('result', { filter: host('play.ovrin.example'), timeout: 30000 })).value;
  const frame = (await s.platform.waitReport('result', { filter: host('x.y.ovrin.example'), timeout: 30000 })).value;
  app.kill();
  await app.waitExit();
  return { top, frame };
}

const served = (t) => {
  assert.deepEqual(t.version, { ok: true, value: '1.0.0' });
  assert.equal(t.listen.ok, true, JSON.stringify(t.listen));
  assert.deepEqual(t.emit, { ok: true, value: null });
};

e2eTest('a sub-domain frame that relaxes document.domain with the top page gets nothing through its API', needs, async (s) => {
  const { top, frame } = await runFrameCase(s, { how: 'assign', to: 'ovrin.example' });
  served(top.before);
  assert.equal(top.domain, 'ovrin.example', 'this engine must let the top page set document.domain');
  assert.equal(frame.domain, 'ovrin.example', 'this engine must let the frame set document.domain');
  assert.equal(frame.shell, 'object', 'with both relaxed, the frame reaches the top page\'s globals');
  for (const key of ['ready', 'gate', 'version', 'listen', 'emit', 'unlisten'])
    assert.deepEqual(frame[key], closed, `the frame's ${key}`);
  assert.deepEqual(frame.native, process.env.OVRIN_PAGE_EXTENSION === '0' ? 'absent' : closed, 'the native side');
  assert.deepEqual(top.after, { version: closed, listen: closed, emit: closed }, 'the top page once relaxed');
  assert.deepEqual(top.afterFrame, closed);
});

e2eTest('a top page is closed however it set document.domain, and served while it never does', needs, async (s) => {
  const cases = [
    [{ how: 'assign', to: 'own host' }, 'play.ovrin.example'],
    [{ how: 'other realm', to: 'ovrin.example' }, 'ovrin.example'],
  ];
  for (const [relax, domain] of cases) {
    const { top } = await runFrameCase(s, relax);
    assert.equal(top.domain, domain, `${JSON.stringify(relax)}: this engine must let the page set document.domain`);
    served(top.before);
    assert.deepEqual(top.after, { version: closed, listen: closed, emit: closed }, JSON.stringify(relax));
  }

  const never = await runFrameCase(s, null);
  served(never.top.before);
  served(never.top.after);
  assert.deepEqual(never.top.afterFrame, { ok: true, value: '1.0.0' });
  assert.equal(never.frame.domain, 'ovrin.example');
  assert.equal(never.frame.shell, 'SecurityError', 'a frame alone cannot reach the top page');
});

e2eTest('one document holds at most 1024 listeners with names of at most 256 bytes; the next document starts afresh', needs, async (s) => {
  s.platform.scenario('/app/orbit-pad', async (e2e) => {
    const invoke = window.__OVRIN_SHELL__.core.invoke;
    const call = async (p) => { try { return { ok: true, value: await p }; } catch (e) { return { ok: false, error: String(e) }; } };
    // Straight to the native side, as a page that skips the page API's own table would.
    const listen = (event, handler) => call(invoke('plugin:event|listen', { event, target: null, handler }));
    if (sessionStorage.getItem('phase') === 'reloaded') return { fresh: await listen('fresh', 1) };
    const out = {
      nameAtBound: await listen('n'.repeat(256), 1),
      nameOver: await listen('n'.repeat(257), 2),
      emitNameOver: await call(invoke('plugin:event|emit', { event: 'n'.repeat(100 * 1024), payload: null })),
    };
    const fill = await Promise.all(Array.from({ length: 1023 }, (_, i) => listen(`e${i}`, 10 + i)));
    out.fillRefused = fill.filter((r) => !r.ok).map((r) => r.error).slice(0, 3);
    out.past = await listen('one-more', 5000);
    out.pastSameName = await listen('e0', 5001);
    out.unlisten = await call(invoke('plugin:event|unlisten', { event: 'e1', eventId: 11 }));
    out.afterUnlisten = await listen('one-more', 5002);
    out.pastAgain = await listen('two-more', 5003);
    await e2e.report('first', out);
    sessionStorage.setItem('phase', 'reloaded');
    location.reload();
    return new Promise(() => {});
  });
  const app = s.launch([], { env });
  const first = (await s.platform.waitReport('first', { timeout: 30000 })).value;
  const tooMany = { ok: false, error: 'too many event listeners in this document: at most 1024' };
  assert.deepEqual(first.nameAtBound, { ok: true, value: 1 });
  assert.deepEqual(first.nameOver, { ok: false, error: `invalid event name \`${'n'.repeat(128)}…\`: longer than 256 bytes` });
  assert.deepEqual(first.emitNameOver, { ok: false, error: `invalid event name \`${'n'.repeat(128)}…\`: longer than 256 bytes` });
  assert.deepEqual(first.fillRefused, [], 'up to the bound every listener is taken');
  assert.deepEqual(first.past, tooMany);
  assert.deepEqual(first.pastSameName, tooMany, 'a name already held counts too');
  assert.deepEqual(first.unlisten, { ok: true, value: null });
  assert.deepEqual(first.afterUnlisten, { ok: true, value: 5002 }, 'an unlisten makes room for one');
  assert.deepEqual(first.pastAgain, tooMany);
  const { value } = await s.platform.waitReport('result', { timeout: 30000 });
  assert.deepEqual(value.fresh, { ok: true, value: 1 });
  app.kill();
  await app.waitExit();
});

e2eTest('error texts show a page-given name cut to 128 bytes and "…", and a name of up to 128 bytes whole', needs, async (s) => {
  // [command, arguments, character, length, error]: the page puts that many of the character
  // where "%" stands; the error shows what it should of them at "%".
  const cases = [
    ['%', {}, 'x', 8 << 20, 'Command % not allowed by ACL'],
    ['%', {}, 'y', 128, 'Command % not allowed by ACL'],
    ['plugin:path|resolve_directory', { directory: '%' }, 'd', 1 << 20, 'unknown directory `%`'],
    ['plugin:path|extname', { path: '%' }, 'p', 1 << 20, 'the path `%` has no extension'],
    ['plugin:event|emit_to', { target: '%', event: 'e', payload: null }, 'w', 1 << 20, 'no window labelled `%`'],
    ['plugin:event|emit', { event: '%', payload: null }, '!', 200,
      "invalid event name `%`: only letters, digits, '-', '/', ':' and '_'"],
  ];
  s.platform.scenario('/app/orbit-pad', async (e2e, cases) => {
    const out = [];
    for (const [cmd, args, c, n] of cases) {
      const fill = (v) => (v === '%' ? c.repeat(n) : v);
      const r = await e2e.invoke(fill(cmd), Object.fromEntries(Object.entries(args).map(([k, v]) => [k, fill(v)])));
      // A text far too long is reported by its size, so a wrong build fails on a short diff.
      out.push(r.ok ? { answered: r.value } : r.error.length > 4096 ? { length: r.error.length } : r.error);
    }
    return out;
  }, cases);
  const app = s.launch([], { env });
  const { value } = await s.platform.waitReport('result', { timeout: 60000 });
  cases.forEach(([cmd, , c, n, text], i) =>
    assert.deepEqual(value[i], text.replace('%', n > 128 ? `${c.repeat(128)}…` : c.repeat(n)), `${cmd} with ${n} × ${c}`));
  app.kill();
  await app.waitExit();
});
