// The demo panel page of scripts/demo: one button for each native service of the shell, and a
// log of every call with its answer. With "tour=1" in its address it presses the harmless
// buttons itself, one after another, for a screenshot.
export function demoPage(runtime) {
  return `<!doctype html>
<html><head><meta charset="utf-8"><title>Orbit Pad demo</title>
<style>
  html, body { margin: 0; background: #16324a; color: #eef3f7; font: 15px sans-serif; }
  main { display: grid; grid-template-columns: repeat(auto-fill, minmax(300px, 1fr)); gap: 14px; padding: 18px; }
  h1 { margin: 0; padding: 18px 18px 0; font-weight: 600; }
  p.lead { margin: 6px 18px 0; color: #b9cad8; }
  section { background: #1f4463; border-radius: 8px; padding: 12px 14px; }
  h2 { margin: 0 0 8px; font-size: 16px; }
  button { margin: 3px 4px 3px 0; padding: 6px 10px; border: 0; border-radius: 5px; background: #3d8bd9; color: #fff; font: inherit; cursor: pointer; }
  button.warn { background: #c0662b; }
  progress { width: 100%; height: 16px; }
  #state { font-weight: 600; }
  #log { margin: 0 18px 18px; padding: 10px; height: 220px; overflow: auto; background: #0c1d2b; border-radius: 8px; font: 13px monospace; white-space: pre-wrap; }
</style></head>
<body>
<h1>Orbit Pad demo</h1>
<p class="lead">A page of the fake platform. Every button calls the desktop shell through its page API.</p>
<main>
  <section><h2>Window</h2>
    <button data-op="maximize">Maximize</button><button data-op="size">1280×800</button>
    <button data-op="frameless">Frameless</button><button data-op="framed">Framed</button>
    <button data-op="fullscreen">Fullscreen</button><button data-op="front">Front</button>
  </section>
  <section><h2>Further windows</h2>
    <button id="panel-window">Panel window</button><button id="app-window">New shell process</button>
  </section>
  <section><h2>Speech</h2>
    <button id="tts-available">Available?</button><button id="tts-speak">Speak</button><button id="tts-stop">Stop</button>
  </section>
  <section><h2>Update</h2>
    <button id="update-download">Download 4 MiB</button><button id="update-install" class="warn">Install (the shell then ends)</button>
    <progress id="progress" max="100" value="0"></progress><div id="progress-text">no download yet</div>
  </section>
  <section><h2>Sign-in</h2>
    <div>State: <span id="state">unknown</span></div>
    <button id="signin-state">Refresh</button><button id="signin-mint">Share this sign-in</button><button id="signin-forget">Sign out everywhere</button>
  </section>
</main>
<pre id="log"></pre>
<script>${runtime}
const $ = (id) => document.getElementById(id);
const log = (line) => { $('log').textContent += line + '\\n'; $('log').scrollTop = 1e9; };
async function call(cmd, args = {}) {
  const answer = await e2e.invoke(cmd, args);
  log(cmd + ' ' + JSON.stringify(args).slice(0, 80) + ' → ' +
      (answer.ok ? JSON.stringify(answer.value) : 'error: ' + answer.error));
  return answer;
}
const panel = 'https://play.ovrin.example/app/orbit-pad?standalone=1&sv=1.0.0.3';
const actions = {
  'panel-window': () => call('ovrin_open_window', { url: panel + '&window=2', label: 'private-demo', title: 'Orbit Pad, second window', width: 900, height: 640 }),
  'app-window': () => call('ovrin_open_app_window', { url: panel }),
  'tts-available': () => call('tts_available'),
  'tts-speak': () => call('tts_speak', { text: 'Hello from Orbit Pad', lang: 'en', rate: 1 }),
  'tts-stop': () => call('tts_stop'),
  'update-download': download,
  'update-install': () => call('ovrin_update_install'),
  'signin-state': signinState,
  'signin-mint': async () => { await call('ovrin_signin_mint', { access: 'demo-access-token' }); await signinState(); },
  'signin-forget': async () => { await call('ovrin_signin_forget'); await signinState(); },
};
for (const b of document.querySelectorAll('button[data-op]')) b.onclick = () => call('ovrin_window_ctl', { op: b.dataset.op });
for (const [id, fn] of Object.entries(actions)) $(id).onclick = fn;

async function signinState() {
  const a = await call('ovrin_signin_state');
  $('state').textContent = a.ok ? (a.value.signed_in ? 'signed in (a shared record is stored)' : 'signed out') : a.error;
}

async function download() {
  const total = 4 * 1024 * 1024, chunk = 256 * 1024;
  const begun = await call('ovrin_update_begin', { filename: 'orbit-pad-demo.deb', total });
  if (!begun.ok) return;
  const bytes = new Uint8Array(chunk);
  for (let sent = 0; sent < total; sent += chunk) {
    for (let i = 0; i < chunk; i++) bytes[i] = (sent + i) & 255;
    let text = '';
    for (let i = 0; i < chunk; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    const a = await e2e.invoke('ovrin_update_chunk', { data: btoa(text) });
    if (!a.ok) { log('ovrin_update_chunk → error: ' + a.error); return; }
  }
  log('ovrin_update_chunk × ' + total / chunk + ' → done');
}

(async () => {
  if (!window.__OVRIN_SHELL__) { log('no shell page API here: open this page in the desktop shell'); return; }
  await e2e.listen('ovrin://update-progress', ({ payload }) => {
    $('progress').value = Math.max(payload.percent, 0);
    $('progress-text').textContent = payload.received + ' of ' + payload.total + ' bytes (' + payload.percent + ' %)';
  });
  await signinState();
  if (new URLSearchParams(location.search).get('tour') === '1') {
    for (const id of ['tts-available', 'tts-speak', 'update-download', 'signin-mint']) await actions[id]();
    e2e.report('tour', $('log').textContent);
  }
})().catch((err) => log('demo: ' + err));
</script></body></html>`;
}
