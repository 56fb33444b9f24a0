// The page API's two transports: the page extension's native side (in the top frame of each
// document, with the origin it had when installed) and the custom scheme it falls back to.
// The runner runs this suite a second time with OVRIN_PAGE_EXTENSION=0.
import { copyFileSync } from 'node:fs';
import { assert, e2eTest, PROGRAM } from '../lib/index.mjs';

const needs = { needs: ['program'], timeout: 90000 };
const env = { OVRIN_SHARED_SIGNIN: '0' };
const extension = process.env.OVRIN_PAGE_EXTENSION !== '0';
const VERSION = { ok: true, value: '1.0.0' };
const refused = (key) => ({ ok: false, error: `Command ${key} not allowed by ACL` });

// Page code shared by the scenarios (sent as source: every scenario defines it again).
const helpers = `
  var call = async (f) => { try { return { ok: true, value: await f() }; } catch (e) { return { ok: false, error: String(e) }; } };
  // A direct call of a native side, as a page that skips the page API would make it.
  var direct = (native, cmd, args) => call(() => new Promise((resolve, reject) => {
    if (!native) return reject('absent');
    if (!native(cmd, JSON.stringify(args), resolve, reject)) reject('declined');
  }));`;

e2eTest('a document\'s native side carries its own origin: the next document\'s is its own, a kept one its document\'s', needs, async (s) => {
  s.platform.scenario('play.ovrin.example/app/orbit-pad', async (e2e, helpers) => {
    eval(helpers);
    const kept = window.__OVRIN_SHELL_NATIVE__;
    const back = async (persisted) => e2e.report('back', { persisted, direct: await direct(kept, 'plugin:app|version', {}),
      api: await call(() => window.__OVRIN_SHELL__.core.invoke('plugin:app|version')) });
    if (sessionStorage.getItem('phase') === 'away') return back(false);  // loaded afresh on going back
    addEventListener('pageshow', (event) => event.persisted && back(true));
    const first = await direct(kept, 'plugin:app|version', {});
    sessionStorage.setItem('phase', 'away');
    await e2e.report('first', first);
    location.href = 'https://other.example/e2e/away';
    return new Promise(() => {});
  }, helpers);
  s.platform.scenario('other.example/e2e/away', async (e2e, helpers) => {
    eval(helpers);
    const out = {
      api: await e2e.invoke('plugin:app|version'),
      direct: await direct(window.__OVRIN_SHELL_NATIVE__, 'plugin:app|version', {}),
    };
    setTimeout(() => history.back(), 100);
    return out;
  }, helpers);
  const app = s.launch([], { env });
  const first = (await s.platform.waitReport('first', { timeout: 30000 })).value;
  const away = (await s.platform.waitReport('result', { filter: (r) => r.host === 'other.example', timeout: 30000 })).value;
  assert.deepEqual(first, extension ? VERSION : { ok: false, error: 'absent' });
  assert.deepEqual(away.api, refused('plugin:app|version'), 'the next document calls with its own origin');
  assert.deepEqual(away.direct, extension ? refused('plugin:app|version') : { ok: false, error: 'absent' });
  // Back on the first page (restored from the engine's cache, or loaded afresh), the function it
  // kept serves it again with its origin.
  const back = (await s.platform.waitReport('back', { timeout: 30000 })).value;
  assert.deepEqual({ direct: back.direct, api: back.api },
    { direct: extension ? VERSION : { ok: false, error: 'absent' }, api: VERSION }, `persisted: ${back.persisted}`);
  app.kill();
  await app.waitExit();
});

e2eTest('a same-origin child may call through the top page\'s API; no frame has a page API of its own', needs, async (s) => {
  s.platform.scenario('play.ovrin.example/app/orbit-pad', async (e2e) => {
    const own = (w) => ({ api: typeof w.__OVRIN_SHELL__, native: typeof w.__OVRIN_SHELL_NATIVE__ });
    const messages = [];
    addEventListener('message', (m) => messages.push(m.data));
    const frame = (attrs) => new Promise((resolve) => {
      const f = document.createElement('iframe');
      Object.assign(f, attrs);
      f.onload = () => resolve(f);
      document.body.appendChild(f);
    });
    const report = `<script>var r = { api: typeof window.__OVRIN_SHELL__, native: typeof window.__OVRIN_SHELL_NATIVE__ };
      try { r.parent = typeof parent.__OVRIN_SHELL_NATIVE__; } catch (e) { r.parent = e.name; }
      parent.postMessage(r, '*');<\/script>`;
    const out = {
      srcdoc: own((await frame({ srcdoc: '<p>x</p>' })).contentWindow),
      blank: own((await frame({ src: 'about:blank' })).contentWindow),
    };
    const sandboxed = await frame({ sandbox: 'allow-scripts', srcdoc: report });
    const data = await frame({ src: `data:text/html,${encodeURIComponent(report)}` });
    await e2e.until(() => messages.length >= 2, 10000);
    out.opaque = messages;
    const child = await frame({ src: 'https://play.ovrin.example/e2e/child' });
    out.child = await e2e.until(() => child.contentWindow.childResult, 10000);
    return out;
  });
  s.platform.scenario('play.ovrin.example/e2e/child', async (e2e, helpers) => {
    eval(helpers);
    window.childResult = {
      own: { api: typeof window.__OVRIN_SHELL__, native: typeof window.__OVRIN_SHELL_NATIVE__ },
      api: await call(() => parent.__OVRIN_SHELL__.core.invoke('plugin:app|version')),
      direct: await direct(parent.__OVRIN_SHELL_NATIVE__, 'plugin:app|version', {}),
    };
  }, helpers);
  const app = s.launch([], { env });
  const { value } = await s.platform.waitReport('result', { filter: (r) => r.host === 'play.ovrin.example' && r.value && r.value.srcdoc, timeout: 30000 });
  const none = { api: 'undefined', native: 'undefined' };
  assert.deepEqual(value.srcdoc, none);
  assert.deepEqual(value.blank, none);
  assert.deepEqual(value.opaque, [{ ...none, parent: 'SecurityError' }, { ...none, parent: 'SecurityError' }]);
  assert.deepEqual(value.child.own, none);
  assert.deepEqual(value.child.api, VERSION);
  assert.deepEqual(value.child.direct, extension ? VERSION : { ok: false, error: 'absent' });
  app.kill();
  await app.waitExit();
});

e2eTest('the page API keeps serving a page that replaces Function.prototype, Promise and JSON; its native side is fixed', needs, async (s) => {
  s.platform.scenario('/app/orbit-pad', async (e2e) => {
    const shell = window.__OVRIN_SHELL__;
    const native = window.__OVRIN_SHELL_NATIVE__;
    const OriginalPromise = Promise;
    const slot = Object.getOwnPropertyDescriptor(window, '__OVRIN_SHELL_NATIVE__');
    const fixed = slot ? { writable: slot.writable, configurable: slot.configurable } : null;
    let misuse = null;
    if (native) try { native(1, '{}'); } catch (e) { misuse = `${e.name}: ${e.message}`; }
    const hostile = () => { throw new Error('replaced'); };
    const saved = { Promise, parse: JSON.parse, stringify: JSON.stringify, defineProperty: Object.defineProperty,
      fn: ['call', 'apply', 'bind', 'toString'].map((n) => [n, Function.prototype[n]]) };
    const settle = (p) => new OriginalPromise((resolve) => p.then((v) => resolve({ ok: true, value: v }), (e) => resolve({ ok: false, error: String(e) })));
    for (const [name] of saved.fn) Function.prototype[name] = hostile;
    window.Promise = function () { throw new Error('replaced'); };
    JSON.parse = JSON.stringify = hostile;
    Object.defineProperty = hostile;
    const version = shell.core.invoke('plugin:app|version');
    const args = shell.core.invoke('plugin:path|join', { paths: ['a', 'b'] });
    const refusal = shell.core.invoke('plugin:window|close');
    const out = { fixed, misuse, ownPromise: version instanceof OriginalPromise,
      version: await settle(version), args: await settle(args), refusal: await settle(refusal) };
    // The harness reports through these.
    window.Promise = saved.Promise;
    JSON.parse = saved.parse;
    JSON.stringify = saved.stringify;
    Object.defineProperty = saved.defineProperty;
    for (const [name, f] of saved.fn) Function.prototype[name] = f;
    return out;
  });
  const app = s.launch([], { env });
  const { value } = await s.platform.waitReport('result', { timeout: 30000 });
  assert.deepEqual(value.fixed, extension ? { writable: false, configurable: false } : null);
  assert.equal(value.misuse, extension ? 'TypeError: expected (command, arguments, resolve, reject)' : null);
  assert.equal(value.ownPromise, true);
  assert.deepEqual(value.version, VERSION);
  assert.deepEqual(value.args, { ok: true, value: 'a/b' });
  assert.deepEqual(value.refusal, refused('plugin:window|close'));
  app.kill();
  await app.waitExit();
});

e2eTest('without the page extension beside it the program says so once and serves the page over the scheme', needs, async (s) => {
  if (!extension) return;  // the second pass has it off on purpose
  const lone = s.path('tmp', 'ovrin-orbit-pad');
  copyFileSync(PROGRAM, lone);
  s.platform.scenario('/app/orbit-pad', async (e2e) => ({
    native: typeof window.__OVRIN_SHELL_NATIVE__,
    version: await e2e.invoke('plugin:app|version'),
  }));
  const app = s.spawn('lone', lone, [], { env });
  const { value } = await s.platform.waitReport('result', { timeout: 30000 });
  assert.deepEqual(value, { native: 'undefined', version: VERSION });
  app.kill();
  await app.waitExit();
  const said = app.stderr.split('\n').filter((l) => l.includes('page extension'));
  assert.deepEqual(said, ['ovrin shell: the page extension ovrin-page-channel.so was not found; page calls use the custom scheme']);
});
