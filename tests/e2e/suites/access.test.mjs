// The capability through the real command channel: which origins and window labels reach the
// application's commands and the core modules, and what a refused or unhandled call answers.
import { assert, e2eTest } from '../lib/index.mjs';

const needs = { needs: ['program'], timeout: 90000 };
const refused = (key) => ({ ok: false, error: `Command ${key} not allowed by ACL` });

// Page code: a few calls that show how far a request gets.
const probe = async (e2e) => ({
  host: location.hostname,
  version: await e2e.invoke('plugin:app|version'),
  name: await e2e.invoke('plugin:app|name'),
  tray: await e2e.invoke('plugin:tray|new'),
  devtools: await e2e.invoke('veyd_devtools'),
  setSize: await e2e.invoke('plugin:window|set_size', { value: { width: 10, height: 10 } }),
  close: await e2e.invoke('plugin:window|close'),
  ctl: await e2e.invoke('ovrin_window_ctl', { op: 'no-such-op' }),
});

e2eTest('window main is admitted on the platform, the sibling service and sub-domains of the maker only', needs, async (s) => {
  const cases = [
    ['play.ovrin.example', true],
    ['x.y.ovrin.example', true],
    ['id.ovrin.example', true],
    ['ovrin.example', false],
    ['other.example', false],
  ];
  for (const [host, admitted] of cases) {
    s.platform.reset();
    s.platform.scenario('/app/orbit-pad', async (e2e, target) => {
      if (location.hostname !== new URL(target).hostname) location.href = target;
      else return 'here';
    }, `https://${host}/app/orbit-pad`);
    s.platform.scenario(`${host}/app/orbit-pad`, probe);
    const app = s.launch([], { env: { OVRIN_SHARED_SIGNIN: '0' } });
    const { value } = await s.platform.waitReport('result', {
      filter: (r) => r.host === host && typeof r.value === 'object', timeout: 30000 });
    if (admitted) {
      assert.deepEqual(value.version, { ok: true, value: '1.0.0' }, host);
      assert.deepEqual(value.name, { ok: true, value: 'Ovrin-orbit-pad' }, host);
      assert.match(value.devtools.error, /veyd_devtools/, `${host}: admitted, then not found`);
      assert.doesNotMatch(value.devtools.error, /ACL/);
      assert.ok(value.tray.error && !value.tray.error.includes('ACL'), `${host}: no tray module`);
      assert.deepEqual(value.ctl, { ok: false, error: 'ovrin_window_ctl: unknown op' }, host);
    } else {
      assert.deepEqual(value.version, refused('plugin:app|version'), host);
      assert.deepEqual(value.ctl, refused('ovrin_window_ctl'), host);
    }
    assert.deepEqual(value.setSize, refused('plugin:window|set_size'), host);
    assert.deepEqual(value.close, refused('plugin:window|close'), host);
    app.kill();
    await app.waitExit();
  }
});

e2eTest('further windows are admitted by their label alone', needs, async (s) => {
  const labels = [['ovrin-battle-1', true], ['private-x', true], [undefined, false], ['Main', false], ['private', false]];
  s.platform.scenario('/app/orbit-pad', async (e2e, labels) => {
    for (const [label] of labels) {
      await e2e.invoke('ovrin_open_window', {
        url: `https://play.ovrin.example/app/probe?label=${label ?? "none"}`, label });
    }
    return 'opened';
  }, labels);
  s.platform.scenario('/app/probe', async (e2e) => ({
    label: new URL(location.href).searchParams.get('label'),
    version: await e2e.invoke('plugin:app|version'),
    tts: await e2e.invoke('tts_available'),
  }));
  s.launch([], { env: { OVRIN_SHARED_SIGNIN: '0' } });
  for (const [label, admitted] of labels) {
    const { value } = await s.platform.waitReport('result', {
      filter: (r) => r.value && r.value.label === (label ?? 'none'), timeout: 30000 });
    if (admitted) {
      assert.deepEqual(value.version, { ok: true, value: '1.0.0' }, label);
    } else {
      assert.deepEqual(value.version, refused('plugin:app|version'), String(label));
      assert.deepEqual(value.tts, refused('tts_available'), String(label));
    }
  }
});

e2eTest('a page without an origin of its own gets the one refusal text', needs, async (s) => {
  s.platform.scenario('/app/orbit-pad', async () => { location.href = '/app/sandboxed'; });
  // A sandboxed document has an opaque origin: its requests carry "Origin: null".
  s.platform.scenario('/app/sandboxed', async (e2e) => ({
    origin: String(self.origin),
    version: await e2e.invoke('plugin:app|version'),
    ready: await e2e.invoke('ovrin_app_ready'),
  }), null, { headers: { 'content-security-policy': 'sandbox allow-scripts' } });
  s.launch([], { env: { OVRIN_SHARED_SIGNIN: '0' } });
  const { value } = await s.platform.waitReport('result', {
    filter: (r) => new URL(r.href).pathname === '/app/sandboxed', timeout: 30000 });
  assert.equal(value.origin, 'null');
  assert.deepEqual(value.version, refused('plugin:app|version'));
  assert.deepEqual(value.ready, refused('ovrin_app_ready'));
});
