// Start-up as a person sees it: which page window `main` opens for which argument, its title
// and boot language, its size and state, the permission policy, the window commands and the
// caller guard, the start hand-off, and the command-line sign-in modes.
import { assert, e2eTest, ENGLISH_TITLE, PANEL_ADDRESS, PROGRAM, sleep } from '../lib/index.mjs';

const HOST = 'play.ovrin.example';
const ORIGIN = `https://${HOST}`;
const PERSIAN_TITLE = 'اورین اوربیت';
const PERSIAN_PLATFORM_NAME = 'اورین';
const needs = { needs: ['program'], timeout: 90000 };
const RECORD_ATTRS = { service: 'example.ovrin.desktop-signin', username: 'shared' };
const record = (refresh = 'rt_' + 'a'.repeat(40)) =>
  JSON.stringify({ v: 1, user_id: 'user-1', refresh_token: refresh, updated_at: Date.now() });

// Runs `fn` in window `main`'s page and gives its reported value.
async function inMain(s, fn, arg, { args = [], env } = {}) {
  s.platform.scenario('/app/orbit-pad', fn, arg);
  const app = s.launch(args, { env });
  const { value } = await s.platform.waitReport('result', { timeout: 30000 });
  return { app, value };
}

e2eTest('the first argument picks the start page only when it is https on the panel host', needs, async (s) => {
  const cases = [
    [[], PANEL_ADDRESS],
    [[`${ORIGIN}/app/other-panel?x=1`], `${ORIGIN}/app/other-panel?x=1`],
    [[`https://${HOST}/app/other-panel#x`], `https://${HOST}/app/other-panel#x`],
    [[`http://${HOST}/app/other-panel`], PANEL_ADDRESS],
    [['https://other.example/app/orbit-pad'], PANEL_ADDRESS],
    [['/app/other-panel'], PANEL_ADDRESS],
    [['word'], PANEL_ADDRESS],
    [['--OVRIN-SIGNOUT'], PANEL_ADDRESS],
    [['--ovrin-signout=now'], PANEL_ADDRESS],
  ];
  for (const [args, expected] of cases) {
    s.platform.reset();
    const app = s.launch(args, { env: { OVRIN_SHARED_SIGNIN: '0' } });
    const loaded = await s.platform.waitReport('loaded', { timeout: 30000 });
    const opened = new URL(loaded.href);
    const expectedUrl = new URL(expected);
    assert.equal(opened.pathname + opened.search, expectedUrl.pathname + expectedUrl.search, `args ${args}`);
    // __OV_PANEL_URL is the argument as typed, not the page's own address.
    assert.equal(loaded.value.globals.__OV_PANEL_URL, expected, `args ${args}`);
    app.kill();
    await app.waitExit();
  }
});

e2eTest('an upper-case scheme is accepted as typed and shows the blank fallback page', needs, async (s) => {
  const typed = `HTTPS://PLAY.OVRIN.EXAMPLE/app/orbit-pad`;
  const app = s.launch([typed], { env: { OVRIN_SHARED_SIGNIN: '0' } });
  const win = await s.waitWindow(ENGLISH_TITLE, { timeout: 30000 });
  await s.waitColor(win.id, '#ffffff', { name: 'fallback-page' });
  await sleep(500);
  assert.equal(s.platform.requestsTo('/app/orbit-pad', HOST).length, 0, 'nothing is loaded from the platform');
  await s.closeWindow(win.id);
  assert.equal((await app.waitExit()).code, 0);
});

e2eTest('the window title and the boot language follow the locale environment', needs, async (s) => {
  const none = { LANGUAGE: null, LC_ALL: null, LC_MESSAGES: null, LANG: null };
  const cases = [
    [{ LC_ALL: 'C.UTF-8', LANGUAGE: 'fa' }, ENGLISH_TITLE, ''],
    [{ LC_MESSAGES: '   ', LANG: 'fa_IR.UTF-8' }, PERSIAN_TITLE, 'fa'],
    [{ LANG: 'en_US.UTF-8', LANGUAGE: ':fa:en' }, PERSIAN_TITLE, 'en'],
    [{ LANG: 'fa_IR', LANGUAGE: 'en' }, ENGLISH_TITLE, 'fa'],
    [{ LANGUAGE: 'fa' }, ENGLISH_TITLE, ''],
    [{ LC_MESSAGES: 'C.UTF-8', LANG: 'de_DE.UTF-8' }, ENGLISH_TITLE, 'de'],
  ];
  for (const [env, title, bootLang] of cases) {
    s.platform.reset();
    const app = s.launch([], { env: { ...none, ...env, OVRIN_SHARED_SIGNIN: '0' } });
    const loaded = await s.platform.waitReport('loaded', { timeout: 30000 });
    assert.equal(loaded.value.globals.__OV_BOOT_LANG, bootLang, JSON.stringify(env));
    await s.waitWindow(title);
    app.kill();
    await app.waitExit();
  }
});

e2eTest('window main starts maximized, is 1280x800 when it leaves that state, never below 480x360, with the 32x32 icon', needs, async (s) => {
  const app = s.launch([], { env: { OVRIN_SHARED_SIGNIN: '0' } });
  const win = await s.waitWindow(ENGLISH_TITLE, { timeout: 30000 });
  await s.desktop.waitState(win.id, (w) => w.maximized);
  await s.run('wmctrl', ['-i', '-r', win.id, '-b', 'remove,maximized_vert,maximized_horz']);
  const normal = await s.desktop.waitState(win.id, (w) => !w.maximized && w.width === 1280);
  assert.deepEqual([normal.width, normal.height], [1280, 800]);
  assert.deepEqual(normal.minSize, { width: 480, height: 360 });
  await s.run('xdotool', ['windowsize', win.id, '100', '100']);
  const small = await s.desktop.waitState(win.id, (w) => w.width !== 1280);
  assert.ok(small.width >= 480 && small.height >= 360, `${small.width}x${small.height}`);
  const icon = await s.run('xprop', ['-id', win.id, '_NET_WM_ICON']);
  assert.match(icon.stdout, /Icon \(32 x 32\)/);
  app.kill();
});

// The desktop has no camera, so a camera request ends before WebKit asks for permission and
// this probe cannot tell the policy's answer; its unit of the policy covers the type test.
e2eTest('geolocation is allowed on the panel host only; notifications never', needs, async (s) => {
  // Asks for each permission and reports whether the answer was a refusal.
  const probe = async (e2e, next) => {
    const geo = await new Promise((resolve) => navigator.geolocation.getCurrentPosition(
      () => resolve('allowed'), (err) => resolve(err.code === err.PERMISSION_DENIED ? 'denied' : 'allowed'),
      { timeout: 3000 }));
    const notification = typeof Notification === 'undefined' ? 'denied' : await Notification.requestPermission();
    await e2e.report('permissions', { host: location.hostname, geo, notification });
    if (next) location.href = next;
  };
  s.platform.scenario('/app/orbit-pad', probe, 'https://x.y.ovrin.example/app/elsewhere');
  s.platform.scenario('/app/elsewhere', probe, null);
  s.launch([], { env: { OVRIN_SHARED_SIGNIN: '0' } });
  const home = await s.platform.waitReport('permissions', { timeout: 30000, filter: (r) => r.host === HOST });
  assert.deepEqual(home.value, { host: HOST, geo: 'allowed', notification: 'denied' });
  const away = await s.platform.waitReport('permissions', { timeout: 30000, filter: (r) => r.host !== HOST });
  assert.deepEqual(away.value, { host: 'x.y.ovrin.example', geo: 'denied', notification: 'denied' });
});

// The work area of the test's screen: {x, y, width, height}.
async function workArea(s) {
  const r = await s.run('xprop', ['-root', '_NET_WORKAREA']);
  const [x, y, width, height] = (r.stdout.split('=')[1] ?? '').split(',').map(Number);
  assert.ok(width > 0 && height > 0, `no work area: ${r.stdout} ${r.stderr}`);
  return { x, y, width, height };
}

// Whether the window's frame is centred on the work area, within a few pixels.
const centred = (w, area, slack = 4) => {
  const f = w.frame ?? { left: 0, right: 0, top: 0, bottom: 0 };
  const cx = w.x - f.left + (w.width + f.left + f.right) / 2;
  const cy = w.y - f.top + (w.height + f.top + f.bottom) / 2;
  return Math.abs(cx - (area.x + area.width / 2)) <= slack && Math.abs(cy - (area.y + area.height / 2)) <= slack;
};

e2eTest('ovrin_window_ctl acts on the calling window', needs, async (s) => {
  s.platform.scenario('/app/orbit-pad', async (e2e) => {
    const ctl = (op, args = {}) => e2e.invoke('ovrin_window_ctl', { op, ...args });
    // Goes on once the test has seen the window's geometry.
    const go = (n) => e2e.until(async () => (await fetch(`/e2e/go-${n}`, { method: 'POST' })).ok, 20000, 100);
    // From the maximized state, then from another size: centred for the size just set.
    await e2e.until(async () => (await e2e.invoke('plugin:window|is_maximized')).value === true, 10000);
    await e2e.report('step', { sized: await ctl('size', { width: 700, height: 500 }) });
    await go(1);
    await e2e.report('step', { resized: await ctl('size', { width: 900, height: 600 }) });
    await go(2);
    await e2e.report('step', { clamped: await ctl('size', { width: 100, height: 100 }) });
    await e2e.sleep(1500);
    await e2e.report('step', {
      unknown: await ctl('Size'),
      badWidth: await ctl('size', { width: '700' }),
      frameless: await ctl('frameless'),
    });
    await e2e.sleep(1500);
    await e2e.report('step', { fullscreen: await ctl('fullscreen') });
  });
  s.launch([], { env: { OVRIN_SHARED_SIGNIN: '0' } });
  const win = await s.waitWindow(ENGLISH_TITLE, { timeout: 30000 });

  const area = await workArea(s);
  const sized = await s.platform.waitReport('step', { filter: (r) => 'sized' in r.value });
  assert.deepEqual(sized.value.sized, { ok: true, value: null });
  let w = await s.desktop.waitState(win.id, (d) => d.width === 700 && d.height === 500 && centred(d, area),
    { what: `700x500 centred on ${JSON.stringify(area)}` });
  assert.equal(w.maximized, false);
  s.platform.reply('/e2e/go-1', { status: 200, body: 'go' });
  const resized = await s.platform.waitReport('step', { filter: (r) => 'resized' in r.value });
  assert.deepEqual(resized.value.resized, { ok: true, value: null });
  await s.desktop.waitState(win.id, (d) => d.width === 900 && d.height === 600 && centred(d, area),
    { what: `900x600 centred on ${JSON.stringify(area)}` });
  s.platform.reply('/e2e/go-2', { status: 200, body: 'go' });

  await s.platform.waitReport('step', { filter: (r) => 'clamped' in r.value });
  w = await s.desktop.waitState(win.id, (d) => d.width === 480 && d.height === 360);
  assert.ok(w, 'the minimum inner size still holds below the command clamps');

  const third = await s.platform.waitReport('step', { filter: (r) => 'unknown' in r.value });
  assert.deepEqual(third.value.unknown, { ok: false, error: 'ovrin_window_ctl: unknown op' });
  assert.equal(third.value.badWidth.ok, false);
  assert.match(third.value.badWidth.error, /width/);
  assert.deepEqual(third.value.frameless, { ok: true, value: null });
  await s.desktop.waitState(win.id, (d) => d.frame && Object.values(d.frame).every((n) => n === 0));

  await s.platform.waitReport('step', { filter: (r) => 'fullscreen' in r.value });
  await s.desktop.waitState(win.id, (d) => d.fullscreen);
});

e2eTest('ovrin_open_window cleans labels, clamps sizes, titles by default and only raises an existing label', needs, async (s) => {
  s.platform.scenario('/app/orbit-pad', async (e2e) => ({
    relative: await e2e.invoke('ovrin_open_window', { url: '/app/orbit-pad' }),
    http: await e2e.invoke('ovrin_open_window', { url: 'http://play.ovrin.example/app/x' }),
    foreign: await e2e.invoke('ovrin_open_window', { url: 'https://other.example/app/x' }),
    // A NUL is a forbidden host code point, before and after the mapping of a wide label.
    nul: await e2e.invoke('ovrin_open_window', { url: 'https://\u0000ｐｌａｙ.ovrin.example/app/x' }),
    opened: await e2e.invoke('ovrin_open_window', {
      url: 'https://play.ovrin.example:443/app/battle?room=1', width: 100, label: 'ovrin-battle- x 1' }),
    again: await e2e.invoke('ovrin_open_window', {
      url: 'https://play.ovrin.example/app/other-panel', label: 'ovrin-battle-x1', title: 'ignored' }),
    main: await e2e.invoke('ovrin_open_window', { url: 'https://play.ovrin.example/app/x', label: 'main' }),
  }));
  // The further window's own page: its label admits it, and it is not the application's page.
  s.platform.scenario('/app/battle', async (e2e) => ({
    gate: await e2e.invoke('ovrin_gate_open'),
    panel: window.__OV_PANEL_URL,
    bootLang: window.__OV_BOOT_LANG ?? null,
  }));
  s.launch([], { env: { OVRIN_SHARED_SIGNIN: '0' } });
  const { value } = await s.platform.waitReport('result', { timeout: 30000, filter: (r) => r.host === HOST && new URL(r.href).pathname === '/app/orbit-pad' });
  assert.deepEqual(value.relative, { ok: false, error: 'ovrin_open_window: bad address' });
  assert.deepEqual(value.http, { ok: false, error: 'ovrin_open_window: foreign host refused' });
  assert.deepEqual(value.foreign, { ok: false, error: 'ovrin_open_window: foreign host refused' });
  assert.deepEqual(value.nul, { ok: false, error: 'ovrin_open_window: bad address' });
  for (const k of ['opened', 'again', 'main']) assert.deepEqual(value[k], { ok: true, value: null }, k);

  const battle = await s.platform.waitReport('result', { filter: (r) => new URL(r.href).pathname === '/app/battle' });
  assert.deepEqual(battle.value, {
    gate: { ok: false, error: 'gate: not the application\'s own page' },
    panel: PANEL_ADDRESS,
    bootLang: null,
  });
  const further = await s.waitWindow(PERSIAN_PLATFORM_NAME);
  assert.deepEqual([further.width, further.height], [480, 800]);
  const icon = await s.run('xprop', ['-id', further.id, '_NET_WM_ICON']);
  assert.match(icon.stdout, /Icon \(32 x 32\)/, 'further windows have the 32x32 icon too');
  await sleep(500);
  assert.equal(s.platform.requestsTo('/app/other-panel', HOST).length, 0, 'an existing label is only raised');
  assert.equal((await s.windows()).length, 2);
});

e2eTest('once window main has closed, no page can open another window under its label', needs, async (s) => {
  s.platform.scenario('/app/orbit-pad', async (e2e) =>
    e2e.invoke('ovrin_open_window', { url: 'https://play.ovrin.example/app/battle', label: 'ovrin-battle-1' }));
  s.platform.scenario('/app/battle', async (e2e) => {
    const labels = async () => ((await e2e.invoke('plugin:window|get_all_windows')).value ?? []).map(String);
    await e2e.report('open', await labels());
    await e2e.until(async () => !(await labels()).includes('main'), 30000, 100);
    return {
      main: await e2e.invoke('ovrin_open_window', { url: 'https://play.ovrin.example/app/orbit-pad', label: 'main' }),
      labels: await labels(),
    };
  });
  const app = s.launch([], { env: { OVRIN_SHARED_SIGNIN: '0' } });
  await s.platform.waitReport('open', { timeout: 30000 });
  const main = await s.waitWindow(ENGLISH_TITLE);
  await s.closeWindow(main.id);
  const { value } = await s.platform.waitReport('result', { filter: (r) => new URL(r.href).pathname === '/app/battle' });
  assert.deepEqual(value.main, { ok: false, error: 'ovrin_open_window: window main has closed' });
  assert.deepEqual(value.labels, ['ovrin-battle-1']);
  await sleep(500);
  assert.equal(s.platform.requestsTo('/app/orbit-pad', HOST).length, 1, 'no second page of the panel was opened');
  const further = await s.waitWindow(PERSIAN_PLATFORM_NAME);
  await s.closeWindow(further.id);
  assert.equal((await app.waitExit()).code, 0);
});

e2eTest('ovrin_open_app_window starts a second process on the serialised address', needs, async (s) => {
  s.platform.scenario('/app/orbit-pad', async (e2e) => ({
    bad: await e2e.invoke('ovrin_open_app_window', { url: 'nope' }),
    foreign: await e2e.invoke('ovrin_open_app_window', { url: 'https://x.y.ovrin.example/' }),
    nul: await e2e.invoke('ovrin_open_app_window', { url: 'https://ｐｌａｙ\u0000.ovrin.example/' }),
    started: await e2e.invoke('ovrin_open_app_window', { url: 'HTTPS://play.ovrin.example:443/app/second?a=1' }),
  }));
  const app = s.launch([], { env: { OVRIN_SHARED_SIGNIN: '0' } });
  const { value } = await s.platform.waitReport('result', { timeout: 30000 });
  assert.deepEqual(value.bad, { ok: false, error: 'bad address' });
  assert.deepEqual(value.foreign, { ok: false, error: 'foreign host refused' });
  assert.deepEqual(value.nul, { ok: false, error: 'bad address' });
  assert.deepEqual(value.started, { ok: true, value: null });
  const second = await s.platform.waitReport('loaded', { timeout: 30000, filter: (r) => new URL(r.href).pathname === '/app/second' });
  assert.equal(second.value.globals.__OV_PANEL_URL, `${ORIGIN}/app/second?a=1`, 'one argument, serialised');
  for (let i = 0; (await s.windows()).filter((w) => w.title === ENGLISH_TITLE).length < 2; i++) {
    assert.ok(i < 100, 'the second instance has a main window of its own');
    await sleep(100);
  }
  app.kill();
});

e2eTest('the gates and app-ready answer the application\'s own page only', needs, async (s) => {
  const calls = async (e2e, next) => {
    const r = {
      host: location.hostname,
      open: await e2e.invoke('ovrin_gate_open'),
      show: await e2e.invoke('ovrin_gate_show'),
      ready: await e2e.invoke('ovrin_app_ready'),
    };
    await e2e.report('guard', r);
    if (next) location.href = next;
  };
  s.platform.scenario('/app/orbit-pad', calls, 'https://x.y.ovrin.example/app/away');
  s.platform.scenario('/app/away', calls, null);
  s.launch([], { env: { OVRIN_SHARED_SIGNIN: '0' } });
  const own = await s.platform.waitReport('guard', { timeout: 30000, filter: (r) => r.value.host === HOST });
  for (const k of ['open', 'show', 'ready']) assert.deepEqual(own.value[k], { ok: true, value: null }, k);
  const away = await s.platform.waitReport('guard', { filter: (r) => r.value.host !== HOST });
  assert.deepEqual(away.value.open, { ok: false, error: 'gate: not the application\'s own page' });
  assert.deepEqual(away.value.show, { ok: false, error: 'gate: not the application\'s own page' });
  assert.deepEqual(away.value.ready, { ok: false, error: 'ready: not the application\'s own page' });
});

e2eTest('with a stored shared record, window main opens the hand-off address', needs, async (s) => {
  await s.secret.store(RECORD_ATTRS, record());
  const app = s.launch();
  await app.waitOutput('[ovrin-signin] start: shared session \u2192 ticket hand-off', { stream: 'stderr', timeout: 30000 });
  const refresh = await s.platform.waitRequest('/api/auth/refresh');
  assert.equal(refresh.method, 'POST');
  const ticket = await s.platform.waitRequest('/api/sso/ticket');
  assert.equal(ticket.method, 'POST');
  const session = await s.platform.waitRequest('/api/sso/session');
  assert.equal(session.query.next, '/app/orbit-pad?standalone=1&sv=1.0.0.3');
  assert.ok(session.query.ticket);
  const stored = JSON.parse(await s.secret.lookup(RECORD_ATTRS));
  assert.notEqual(stored.refresh_token, 'rt_' + 'a'.repeat(40), 'the renewed record is stored');
});

e2eTest('the command-line sign-in modes print their line and exit with their status', needs, async (s) => {
  const dir = s.path('signin');
  const env = { OVRIN_SIGNIN_DIR: dir };
  const mode = (...args) => s.run(PROGRAM, args, { env, timeout: 30000 });

  let r = await mode('--ovrin-signin-state');
  assert.deepEqual([r.code, r.stdout, r.stderr], [0, 'shared sign-in: signed out\n', '']);
  r = await mode('--ovrin-signout');
  assert.deepEqual([r.code, r.stdout], [0, 'shared sign-in: signed out (no record)\n']);
  assert.equal(s.platform.requestsTo('/api/auth/logout').length, 0);

  await s.secret.store(RECORD_ATTRS, record());
  r = await mode('--ovrin-signout', '--ovrin-signin-state');
  assert.deepEqual([r.code, r.stdout], [0, 'shared sign-in: signed in\n'], 'both flags: the state mode');
  r = await mode('x', '--ovrin-signout');
  assert.deepEqual([r.code, r.stdout, r.stderr], [0, 'shared sign-in: signed out (record removed)\n', '']);
  assert.equal(s.platform.requestsTo('/api/auth/logout').length, 1);

  // Another app holds the device lock.
  await s.run('sh', ['-c', `mkdir -p "${dir}" && touch "${dir}/device.lock"`]);
  r = await mode('--ovrin-signout');
  assert.deepEqual([r.code, r.stdout, r.stderr], [2, '', 'shared sign-in: sign-out failed (busy)\n']);
  await s.run('rm', ['-f', `${dir}/device.lock`]);

  // No Secret Service on the bus.
  const noBus = { ...env, DBUS_SESSION_BUS_ADDRESS: `unix:path=${s.path('no-bus')}` };
  r = await s.run(PROGRAM, ['--ovrin-signout'], { env: noBus, timeout: 30000 });
  assert.deepEqual([r.code, r.stderr], [2, 'shared sign-in: sign-out failed (no-vault)\n']);
  r = await s.run(PROGRAM, ['--ovrin-signin-state'], { env: noBus, timeout: 30000 });
  assert.deepEqual([r.code, r.stdout], [0, 'shared sign-in: signed out\n']);
});
