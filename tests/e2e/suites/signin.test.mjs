// The sign-in commands through the real program: what the platform is sent, what lands in the
// Secret Service, who may call them, and how the forget commands drop the web sign-in of
// window `main` (at once for forget_here, through this process's own watcher for forget).
import { assert, e2eTest, PANEL_ADDRESS, sleep } from '../lib/index.mjs';

const ORIGIN = 'https://play.ovrin.example';
// A start address of the first argument, so that `start_url` and PANEL_ADDRESS differ.
const START_URL = `${ORIGIN}/app/orbit-pad?start=arg`;
const needs = { needs: ['program'], timeout: 90000 };
const RECORD_ATTRS = { service: 'example.ovrin.desktop-signin', username: 'shared' };
const STORED_TOKEN = 'rt_' + 'a'.repeat(40);
const RENEWED_TOKEN = 'rt_renewed_' + 'r'.repeat(30);
const record = (refresh = STORED_TOKEN) =>
  JSON.stringify({ v: 1, user_id: 'user-1', refresh_token: refresh, updated_at: Date.now() });
// A check of the watcher runs every 1.5 s; the rest is the page load that shows it.
const WATCHER_ACTS_WITHIN = 2000;
// Long enough to show that something did not happen.
const QUIET = 2000;
const OWN_SIGNIN = '[ovrin-signin] forget: this app clears its cookies now';
const ELSEWHERE = "[ovrin-signin] signed out elsewhere: clearing this app's cookies and showing the sign-in wall";

const world = (s, env = {}) => ({ OVRIN_SIGNIN_DIR: s.path('signin'), ...env });
const occurrences = (text, line) => text.split('\n').filter((l) => l === line).length;
const pageLoads = (s, after, rawQuery) =>
  s.platform.requests.filter((r) => r.seq > after && r.path === '/app/orbit-pad' && (rawQuery === undefined || r.rawQuery === rawQuery));
const readMarker = async (s) => {
  const r = await s.run('cat', [s.path('signin', 'signed-out-at')]);
  return r.code === 0 ? Number(r.stdout.trim()) : null;
};
// forget_here navigates the calling window before it answers, and the engine drops the leaving
// page's call when the navigation starts: the page sees the answer, or that its channel failed.
const PAGE_LEFT = { ok: false, error: 'command channel failed' };
const assertAnswer = (answer, expected, what) =>
  assert.ok([JSON.stringify(expected), JSON.stringify(PAGE_LEFT)].includes(JSON.stringify(answer)), `${what}: ${JSON.stringify(answer)}`);
const holdLock = (s) => s.run('sh', ['-c', `mkdir -p "${s.path('signin')}" && touch "${s.path('signin', 'device.lock')}"`]);

e2eTest('mint and share from window main send the exact calls and write the shared record; state follows it', needs, async (s) => {
  const minted = 'rt_minted_' + 'm'.repeat(30);
  const shared = 'rt_shared_' + 's'.repeat(30);
  s.platform.replyOnce('/api/sso/ticket', { json: { ticket: 'tk_for_the_mint_0123' } });
  s.platform.replyOnce('/api/sso/client-session', { json: { user: { id: 'user-1' }, token: 'at_x', refreshToken: minted } });
  s.platform.replyOnce('/api/sso/client-session', { json: { user: { id: 'user-2' }, token: 'at_y', refreshToken: shared } });
  s.platform.reply('/e2e/gate', { status: 404 });
  s.platform.scenario('/app/orbit-pad', async (e2e) => {
    const before = await e2e.invoke('ovrin_signin_state');
    const mint = await e2e.invoke('ovrin_signin_mint', { access: ' at_page_token ' });
    await e2e.report('minted', { before, mint, after: await e2e.invoke('ovrin_signin_state') });
    await e2e.until(async () => (await fetch('/e2e/gate')).status === 204, 20000, 50);
    const share = await e2e.invoke('ovrin_signin_share', { ticket: '  tk_from_the_page_0123 ' });
    return { share, after: await e2e.invoke('ovrin_signin_state') };
  });
  const started = Date.now();
  const app = s.launch([], { env: world(s) });

  const first = await s.platform.waitReport('minted', { timeout: 30000 });
  assert.deepEqual(first.value, {
    before: { ok: true, value: { signed_in: false } },
    mint: { ok: true, value: true },
    after: { ok: true, value: { signed_in: true } },
  });
  const [ticket] = s.platform.requestsTo('/api/sso/ticket');
  assert.equal(ticket.method, 'POST');
  assert.equal(ticket.host, 'play.ovrin.example');
  assert.equal(ticket.body, '{"panel":"veyd-desktop"}');
  // The token untrimmed: the space after "Bearer " is its own (the server's HTTP parser drops
  // the trailing one, which is not part of a field value).
  assert.equal(ticket.headers.authorization, 'Bearer  at_page_token');
  assert.equal(ticket.headers['content-type'], 'application/json');
  assert.equal(ticket.headers['user-agent'], 'OvrinDesktop-Signin/0.1.0');
  const [session] = s.platform.requestsTo('/api/sso/client-session');
  assert.equal(session.body, '{"ticket":"tk_for_the_mint_0123"}');
  assert.equal(session.headers.authorization, undefined);
  assert.equal(session.headers['content-type'], 'application/json');
  assert.equal(session.headers['user-agent'], 'OvrinDesktop-Signin/0.1.0');
  const stored = await s.secret.lookup(RECORD_ATTRS);
  const m = /^\{"v":1,"user_id":"user-1","refresh_token":"([^"]+)","updated_at":(\d+)\}$/.exec(stored ?? '');
  assert.ok(m, `the record as stored: ${stored}`);
  assert.equal(m[1], minted, 'the session\'s refresh token, its access token not kept');
  assert.ok(Number(m[2]) >= started && Number(m[2]) <= Date.now(), `updated_at ${m[2]}`);
  await app.waitOutput('[ovrin-signin] mint: shared record written');

  s.platform.reply('/e2e/gate', { status: 204 });
  const { value } = await s.platform.waitReport('result');
  assert.deepEqual(value, { share: { ok: true, value: true }, after: { ok: true, value: { signed_in: true } } });
  assert.equal(s.platform.requestsTo('/api/sso/ticket').length, 1, 'share asks for no ticket');
  const adopted = s.platform.requestsTo('/api/sso/client-session')[1];
  assert.equal(adopted.body, '{"ticket":"  tk_from_the_page_0123 "}', 'the ticket exactly as the page sent it');
  const replaced = JSON.parse(await s.secret.lookup(RECORD_ATTRS));
  assert.deepEqual([replaced.user_id, replaced.refresh_token], ['user-2', shared]);
  await app.waitOutput('[ovrin-signin] adopt: shared record written');
  app.kill();
});

e2eTest('the jobs\' outcome codes reach the page as its rejection', needs, async (s) => {
  const cases = [
    // [argument, reply of the ticket call or null when none is made, code]
    ['  \t ', null, 'bad-token'],
    ['at_1', { status: 401, json: { error: 'no' } }, 'refused'],
    ['at_2', { status: 503 }, 'unavailable'],
    ['at_3', { json: { ticket: 'fifteen_bytes_x' } }, 'bad-reply'],
    ['at_4', { body: 'not json' }, 'bad-reply'],
  ];
  for (const [, reply] of cases) if (reply) s.platform.replyOnce('/api/sso/ticket', reply);
  s.platform.scenario('/app/orbit-pad', async (e2e, cases) => {
    const out = [];
    for (const [access] of cases) out.push(await e2e.invoke('ovrin_signin_mint', { access }));
    out.push(await e2e.invoke('ovrin_signin_share', { ticket: ' ' }));
    return out;
  }, cases);
  const app = s.launch([], { env: world(s) });
  const { value } = await s.platform.waitReport('result', { timeout: 30000 });
  assert.deepEqual(value, [...cases.map(([, , code]) => ({ ok: false, error: code })), { ok: false, error: 'bad-ticket' }]);
  assert.equal(s.platform.requestsTo('/api/sso/ticket').length, cases.length - 1, 'a blank token sends nothing');
  assert.equal(s.platform.requestsTo('/api/sso/client-session').length, 0);
  assert.equal(await s.secret.lookup(RECORD_ATTRS), null);
  for (const [, , code] of cases) await app.waitOutput(`[ovrin-signin] mint: ${code}`);
  await app.waitOutput('[ovrin-signin] adopt: bad-ticket');
  app.kill();
});

e2eTest('state answers false when the Secret Service cannot be reached', needs, async (s) => {
  await s.secret.store(RECORD_ATTRS, record());
  s.platform.scenario('/app/orbit-pad', async (e2e) => e2e.invoke('ovrin_signin_state'));
  const noBus = world(s, { DBUS_SESSION_BUS_ADDRESS: `unix:path=${s.path('no-bus')}` });
  const app = s.launch([], { env: noBus });
  const { value } = await s.platform.waitReport('result', { timeout: 30000 });
  assert.deepEqual(value, { ok: true, value: { signed_in: false } });
  app.kill();
});

e2eTest('outside the application\'s own page every command but forget answers "no"; forget signs out everywhere', needs, async (s) => {
  // The calls of a page that is not the application's own, in an admitted window.
  const calls = async (e2e) => ({
    mint: await e2e.invoke('ovrin_signin_mint', { access: 'at_page_token' }),
    share: await e2e.invoke('ovrin_signin_share', { ticket: 'tk_from_the_page_0123' }),
    state: await e2e.invoke('ovrin_signin_state'),
    forgetHere: await e2e.invoke('ovrin_signin_forget_here'),
    mintNoArg: await e2e.invoke('ovrin_signin_mint'),
    shareBadArg: await e2e.invoke('ovrin_signin_share', { ticket: 7 }),
    forget: await e2e.invoke('ovrin_signin_forget'),
    forgetAgain: await e2e.invoke('ovrin_signin_forget'),
  });
  const cases = [
    // [what, scenario of the panel page, where the calls run]
    ['a private-* window on the panel host', async (e2e) => {
      await e2e.invoke('ovrin_open_window', { url: 'https://play.ovrin.example/app/probe', label: 'private-x' });
    }, 'play.ovrin.example/app/probe'],
    ['window main on another admitted host', async () => {
      if (!sessionStorage.getItem('left')) {
        sessionStorage.setItem('left', '1');
        location.href = 'https://x.y.ovrin.example/app/probe';
      }
    }, 'x.y.ovrin.example/app/probe'],
  ];
  for (const [i, [what, panel, where]] of cases.entries()) {
    s.platform.reset();
    await s.secret.store(RECORD_ATTRS, record());
    s.platform.reply('/api/auth/refresh', { json: { token: 'at_renewed', refreshToken: RENEWED_TOKEN } });
    s.platform.scenario('/app/orbit-pad', panel);
    s.platform.scenario(where, calls);
    const app = s.launch([], { env: world(s, { OVRIN_SIGNIN_DIR: s.path(`signin-${i}`) }) });
    const { value } = await s.platform.waitReport('result', { timeout: 30000, filter: (r) => `${r.host}${new URL(r.href).pathname}` === where });
    for (const k of ['mint', 'share', 'state', 'forgetHere']) assert.deepEqual(value[k], { ok: false, error: 'no' }, `${what}: ${k}`);
    // The argument is read before the guard.
    assert.equal(value.mintNoArg.ok, false);
    assert.match(value.mintNoArg.error, /access/, what);
    assert.match(value.mintNoArg.error, /missing required key/, what);
    assert.match(value.shareBadArg.error, /ticket/, what);
    assert.match(value.shareBadArg.error, /expected a string/, what);
    // forget_here's "no" left the record: forget finds it.
    assert.deepEqual(value.forget, { ok: true, value: true }, `${what}: forget`);
    assert.deepEqual(value.forgetAgain, { ok: true, value: false }, `${what}: forget again`);
    // (The start hand-off asked for a ticket of its own.)
    assert.ok(!s.platform.requestsTo('/api/sso/ticket').some((r) => r.headers.authorization === 'Bearer at_page_token'), what);
    assert.equal(s.platform.requestsTo('/api/sso/client-session').length, 0, what);
    const logout = s.platform.requestsTo('/api/auth/logout');
    assert.equal(logout.length, 1, what);
    assert.equal(logout[0].body, `{"everywhere":true,"refreshToken":"${RENEWED_TOKEN}"}`, 'the token that the start hand-off renewed');
    assert.equal(await s.secret.lookup(RECORD_ATTRS), null, what);
    await app.waitOutput('[ovrin-signin] forget: record removed');
    await app.waitOutput('[ovrin-signin] forget: no record');
    app.kill();
    await app.waitExit();
  }
});

e2eTest('forget answers at once; within 1.5 s this process\'s own watcher clears window main and sends it to start_url', needs, async (s) => {
  await s.secret.store(RECORD_ATTRS, record());
  s.platform.scenario('/app/orbit-pad', async (e2e) => e2e.invoke('ovrin_signin_forget'));
  const app = s.launch([START_URL], { env: world(s) });
  const result = await s.platform.waitReport('result', { timeout: 30000 });
  s.platform.scenario('/app/orbit-pad', async () => 'idle');
  assert.deepEqual(result.value, { ok: true, value: true });
  // The hand-off signed the page in with a cookie of the platform.
  const [signedIn] = pageLoads(s, -1);
  assert.match(signedIn.headers.cookie ?? '', /ovrin_session=/);

  const back = await s.platform.until(() => pageLoads(s, signedIn.seq, '?start=arg')[0], { timeout: 5000, what: 'window main back on start_url' });
  assert.ok(back.time - result.time < WATCHER_ACTS_WITHIN, `${back.time - result.time} ms after the answer`);
  assert.equal(back.headers.cookie, undefined, 'the browsing data was cleared first');
  await app.waitOutput(ELSEWHERE);
  await sleep(QUIET);
  assert.equal(occurrences(app.stderr, ELSEWHERE), 1, 'one marker, one action');
  assert.equal(pageLoads(s, back.seq).length, 0);
  app.kill();
});

e2eTest('forget_here signs out, clears the platform\'s cookie and shows PANEL_ADDRESS; the watcher does not act again', needs, async (s) => {
  await s.secret.store(RECORD_ATTRS, record());
  s.platform.scenario('/app/orbit-pad', async (e2e) => {
    await e2e.report('calling', null);
    return e2e.invoke('ovrin_signin_forget_here');
  });
  const app = s.launch([START_URL], { env: world(s) });
  await s.platform.waitReport('calling', { timeout: 30000 });
  s.platform.scenario('/app/orbit-pad', async () => document.cookie);
  const [signedIn] = pageLoads(s, -1);
  assert.match(signedIn.headers.cookie ?? '', /ovrin_session=/);

  const shown = await s.platform.until(() => pageLoads(s, signedIn.seq)[0], { what: 'the next page of window main' });
  assert.equal(`${ORIGIN}${shown.path}${shown.rawQuery}`, PANEL_ADDRESS);
  assert.equal(shown.headers.cookie, undefined);
  const answered = await s.platform.waitReport('result', { filter: (r) => typeof r.value === 'object' });
  assertAnswer(answered.value, { ok: true, value: true }, 'forget_here');
  const page = await s.platform.waitReport('result', { filter: (r) => typeof r.value === 'string' });
  assert.equal(page.value, '', 'the page sees no cookie');
  await app.waitOutput('[ovrin-signin] forget: record removed');
  await app.waitOutput(OWN_SIGNIN);
  assert.equal(await s.secret.lookup(RECORD_ATTRS), null);
  assert.equal(s.platform.requestsTo('/api/auth/logout').length, 1);
  assert.ok(await readMarker(s) > 0, 'the marker moved on');

  await sleep(QUIET);
  assert.ok(!app.stderr.includes(ELSEWHERE), 'this process stored its own marker');
  assert.deepEqual(pageLoads(s, shown.seq), [], 'no second navigation');
  app.kill();
});

e2eTest('forget_here answers false and still clears and shows PANEL_ADDRESS without a record or with shared sign-in off', needs, async (s) => {
  const cases = [
    // [what, environment, whether the sign-out runs and writes the marker]
    ['no record', {}, true],
    ['switched off', { OVRIN_SHARED_SIGNIN: '0' }, false],
    ['switched off, with spaces', { OVRIN_SHARED_SIGNIN: ' 0 \t' }, false],
  ];
  for (const [what, env, signsOut] of cases) {
    s.platform.reset();
    await s.run('rm', ['-rf', s.path('signin')]);
    s.platform.reply('/e2e/cookie', { status: 204, cookies: ['probe=1; Path=/; Secure; SameSite=Lax'] });
    s.platform.scenario('/app/orbit-pad', async (e2e) => {
      await fetch('/e2e/cookie');
      await e2e.report('calling', document.cookie);
      return e2e.invoke('ovrin_signin_forget_here');
    });
    const app = s.launch([START_URL], { env: world(s, env) });
    const calling = await s.platform.waitReport('calling', { timeout: 30000 });
    s.platform.scenario('/app/orbit-pad', async () => document.cookie);
    assert.equal(calling.value, 'probe=1', what);
    const shown = await s.platform.until(() => pageLoads(s, -1, '?standalone=1&sv=1.0.0.3')[0], { what: `${what}: PANEL_ADDRESS` });
    assert.equal(shown.headers.cookie, undefined, what);
    const page = await s.platform.waitReport('result', { filter: (r) => typeof r.value === 'string' });
    assert.equal(page.value, '', `${what}: the page sees no cookie`);
    const answered = await s.platform.waitReport('result', { filter: (r) => typeof r.value === 'object' });
    assertAnswer(answered.value, { ok: true, value: false }, what);
    await app.waitOutput(OWN_SIGNIN);
    assert.equal(app.stderr.includes('[ovrin-signin] forget: no record'), signsOut, what);
    assert.equal((await readMarker(s)) > 0, signsOut, `${what}: the marker`);
    assert.equal(s.platform.requestsTo('/api/auth/logout').length, 0, what);
    app.kill();
    await app.waitExit();
  }
});

e2eTest('forget_here with the device lock held elsewhere answers "busy" after about 3 s and leaves the window alone', needs, async (s) => {
  await s.secret.store(RECORD_ATTRS, record());
  s.platform.reply('/e2e/cookie', { status: 204, cookies: ['probe=1; Path=/; Secure; SameSite=Lax'] });
  s.platform.scenario('/app/orbit-pad', async (e2e) => {
    await fetch('/e2e/cookie');
    const start = Date.now();
    const answer = await e2e.invoke('ovrin_signin_forget_here');
    const waited = Date.now() - start;
    await e2e.sleep(1000);
    return { answer, waited, cookie: document.cookie, href: location.href };
  });
  // Another app holds the lock (fresh, so not stale) from before the start: the start
  // hand-off gives up on it too, and the window opens on its own sign-in.
  await holdLock(s);
  const app = s.launch([], { env: world(s) });
  await app.waitOutput('[ovrin-signin] start: own sign-in (busy)', { timeout: 30000 });
  const result = await s.platform.waitReport('result', { timeout: 30000 });
  const { answer, waited, cookie, href } = result.value;
  assert.deepEqual(answer, { ok: false, error: 'busy' });
  assert.ok(waited >= 2900 && waited < 4500, `answered after ${waited} ms`);
  assert.equal(cookie, 'probe=1', 'the window keeps its data');
  assert.equal(href, PANEL_ADDRESS, 'and its page');
  await app.waitOutput('[ovrin-signin] forget: busy');
  assert.ok(!app.stderr.includes(OWN_SIGNIN));
  assert.ok(await s.secret.lookup(RECORD_ATTRS), 'the record stays');
  assert.equal(s.platform.requestsTo('/api/auth/logout').length, 0);
  assert.equal(pageLoads(s, -1).length, 1, 'no navigation');
  app.kill();
});

e2eTest('with OVRIN_SHARED_SIGNIN "0" the commands answer their off values and touch nothing', needs, async (s) => {
  for (const value of ['0', ' 0 ']) {
    s.platform.reset();
    await s.secret.store(RECORD_ATTRS, record());
    s.platform.scenario('/app/orbit-pad', async (e2e) => ({
      mint: await e2e.invoke('ovrin_signin_mint', { access: 'at_page_token' }),
      share: await e2e.invoke('ovrin_signin_share', { ticket: 'tk_from_the_page_0123' }),
      state: await e2e.invoke('ovrin_signin_state'),
      forget: await e2e.invoke('ovrin_signin_forget'),
    }));
    const app = s.launch([], { env: world(s, { OVRIN_SHARED_SIGNIN: value }) });
    const result = await s.platform.waitReport('result', { timeout: 30000 });
    assert.deepEqual(result.value, {
      mint: { ok: true, value: false },
      share: { ok: true, value: false },
      state: { ok: true, value: { signed_in: false } },
      forget: { ok: true, value: false },
    }, JSON.stringify(value));
    assert.deepEqual(s.platform.requests.filter((r) => r.path.startsWith('/api/')), [], 'nothing is sent');
    assert.equal(JSON.parse(await s.secret.lookup(RECORD_ATTRS)).refresh_token, STORED_TOKEN, 'the record stays');
    assert.equal(await readMarker(s), null, 'no marker');
    assert.deepEqual(app.lines('stderr').filter((l) => l.startsWith('[ovrin-signin] ')), ['[ovrin-signin] start: off']);
    app.kill();
    await app.waitExit();
  }
});
