// The harness itself, proven without the program: the bare WebKitGTK window, the test hosts
// and their certificate, the Secret Service, the fake programs and the fake platform's
// scripted replies and control channel.
import { existsSync, readdirSync, readFileSync, readlinkSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { assert, e2eTest, PANEL_COLOR, SYSTEM_PATH } from '../lib/index.mjs';

const curlFormat = '%{http_code} %{time_starttransfer}';

e2eTest('a bare WebKit window shows a platform page over the test CA and runs its scenario', { needs: ['bare_window'] }, async (s) => {
  s.platform.scenario('/app/orbit-pad', async (e2e, arg) => ({ sum: arg.a + arg.b, api: await e2e.invoke('x') }), { a: 40, b: 2 });
  // A title with Persian letters and quotes, read back as it is.
  const title = 'bare e2e "اورین"';
  const bare = s.launchBare('https://play.ovrin.example/app/orbit-pad?standalone=1', { title });

  await bare.waitOutput('loaded https://play.ovrin.example/app/orbit-pad?standalone=1', { stream: 'stdout' });
  const loaded = await s.platform.waitReport('loaded');
  assert.equal(loaded.host, 'play.ovrin.example');
  assert.equal(loaded.value.top, true);
  assert.equal(loaded.value.globals.__OVRIN_SHELL__, 'undefined'); // no shell in a bare window
  const result = await s.platform.waitReport('result');
  assert.equal(result.value.sum, 42);
  assert.equal(result.value.api.ok, false);

  const [page] = s.platform.requestsTo('/app/orbit-pad');
  assert.equal(page.rawQuery, '?standalone=1');
  assert.match(page.headers['user-agent'], /AppleWebKit/);

  const win = await s.waitWindow(title);
  assert.deepEqual([win.width, win.height, win.maximized, win.state], [800, 600, false, []]);
  await s.waitColor(win.id, PANEL_COLOR, { name: 'bare' });

  // The window manager is there: maximizing fills the screen, less the frame.
  await s.run('wmctrl', ['-i', '-r', win.id, '-b', 'add,maximized_vert,maximized_horz']);
  const big = await s.desktop.waitState(win.id, (w) => w.maximized && w.width > 800, { what: 'maximized' });
  assert.equal(big.width, 1920 - big.frame.left - big.frame.right);

  await s.closeWindow(win.id);
  assert.deepEqual(await bare.waitExit(), { code: 0, signal: null, error: null });
});

e2eTest('every test host resolves to the test\'s own platform and is trusted by libcurl', async (s) => {
  for (const host of ['play.ovrin.example', 'id.ovrin.example', 'ovrin.example', 'x.y.ovrin.example', 'other.example']) {
    const r = await s.run('curl', ['-sS', '-o', '/dev/null', '-w', '%{http_code} %{remote_ip}', `https://${host}/somewhere`]);
    assert.equal(r.code, 0, `${host}: ${r.stderr}`);
    assert.equal(r.stdout, `200 ${s.address}`, host);
  }
  assert.deepEqual(s.platform.requests.map((r) => r.host),
    ['play.ovrin.example', 'id.ovrin.example', 'ovrin.example', 'x.y.ovrin.example', 'other.example']);
});

e2eTest('the Secret Service is real, unlocked, and empty at the start of every test', async (s) => {
  const attrs = { service: 'example.ovrin.desktop-signin', account: 'shared' };
  assert.equal(await s.secret.lookup(attrs), null);
  await s.secret.store(attrs, '{"v":1}');
  assert.equal(await s.secret.lookup(attrs), '{"v":1}');
  await s.secret.clear(attrs);
  assert.equal(await s.secret.lookup(attrs), null);
});

e2eTest('the fake spd-say and xdg-open come first on PATH, record their arguments, and fail when told', async (s) => {
  const which = await s.run('which', ['spd-say']);
  assert.equal(which.stdout.trim(), fileURLToPath(new URL('../fakes/bin/spd-say', import.meta.url)));

  assert.equal((await s.run('spd-say', ['-l', 'fa', 'سلام "world"'])).code, 0);
  s.failFake('spd-say', 3);
  const failed = await s.run('spd-say', ['-C']);
  assert.equal(failed.code, 3);
  s.unfailFake('spd-say');
  assert.equal((await s.run('xdg-open', ['/tmp/a b.deb'], { env: { OVRIN_E2E_FAIL_XDG_OPEN: 4 } })).code, 4);

  assert.deepEqual(s.fakeCalls('spd-say').map((c) => c.argv), [['-l', 'fa', 'سلام "world"'], ['-C']]);
  assert.deepEqual(s.fakeCalls('xdg-open').map((c) => c.argv), [['/tmp/a b.deb']]);
});

e2eTest('off the fakes\' PATH the machine\'s own spd-say and xdg-open are absent; a fake can run the real one', async (s) => {
  const bare = { env: { PATH: SYSTEM_PATH } };
  for (const name of ['spd-say', 'xdg-open']) assert.equal((await s.run('which', [name], bare)).code, 1, name);
  for (const name of ['which', 'sh', 'node']) assert.equal((await s.run('which', [name], bare)).code, 0, name);

  s.passFake('xdg-open', '/bin/sh');
  const r = await s.run('xdg-open', ['-c', 'echo out; echo err >&2; exit 5']);
  assert.deepEqual([r.code, r.stdout, r.stderr], [5, 'out\n', 'err\n']);
  assert.deepEqual(s.fakeCalls('xdg-open').map(({ argv, status, stdout, stderr }) => ({ argv, status, stdout, stderr })),
    [{ argv: ['-c', 'echo out; echo err >&2; exit 5'], status: 5, stdout: 'out\n', stderr: 'err\n' }]);
});

e2eTest('the sign-in calls answer as scripted: status, body, cookies, a late head, a slow body', async (s) => {
  const post = (path, body, extra = []) => s.run('curl', ['-sS', '-X', 'POST', '-H', 'content-type: application/json',
    '--data', JSON.stringify(body), '-w', `\n${curlFormat}`, ...extra, `https://play.ovrin.example${path}`], { timeout: 30000 });
  const parse = (r) => {
    const lines = r.stdout.split('\n');
    const [status, ttfb] = lines.pop().split(' ');
    return { status: Number(status), ttfb: Number(ttfb), body: lines.join('\n'), code: r.code };
  };

  // Unscripted: a working service.
  const ticket = parse(await post('/api/sso/ticket', { panel: 'veyd-desktop' }, ['-H', 'authorization: Bearer abc']));
  assert.equal(ticket.status, 200);
  assert.ok(JSON.parse(ticket.body).ticket.length >= 16);

  // A one-off reply goes before the sticky one, which stays.
  s.platform.reply('/api/auth/refresh', { status: 500, body: 'down' });
  s.platform.replyOnce('/api/auth/refresh', { status: 401, json: { error: 'no' }, cookies: ['a=1; Path=/'] });
  const head = s.path('tmp', 'head');
  assert.equal(parse(await post('/api/auth/refresh', { refreshToken: 'r' }, ['-D', head])).status, 401);
  assert.match(readFileSync(head, 'utf8'), /^set-cookie: a=1; Path=\/\r$/im);
  assert.equal(parse(await post('/api/auth/refresh', { refreshToken: 'r' })).status, 500);

  // The head comes late; then a head at once with a body that trickles out.
  s.platform.replyOnce('/api/sso/client-session', { delay: 1500, json: { user: { id: 'u' }, token: 't', refreshToken: 'r' } });
  const late = parse(await post('/api/sso/client-session', { ticket: 't' }));
  assert.ok(late.ttfb >= 1.4, `head after ${late.ttfb} s`);
  s.platform.replyOnce('/api/sso/client-session', { bodyOver: 1500, json: { user: { id: 'u' }, token: 't', refreshToken: 'r' } });
  const started = Date.now();
  const slow = parse(await post('/api/sso/client-session', { ticket: 't' }));
  assert.ok(slow.ttfb < 1, `head after ${slow.ttfb} s`);
  assert.ok(Date.now() - started >= 1400, 'the body took its time');
  assert.equal(JSON.parse(slow.body).user.id, 'u');

  // A reply that never comes, and a dropped connection.
  s.platform.replyOnce('/api/auth/logout', { hang: true });
  assert.equal((await post('/api/auth/logout', {}, ['-m', '1'])).code, 28); // curl: timed out
  s.platform.replyOnce('/api/auth/logout', { reset: true });
  assert.notEqual((await post('/api/auth/logout', {})).code, 0);

  // Every request is recorded with its headers and body.
  const [first] = s.platform.requestsTo('/api/sso/ticket');
  assert.equal(first.method, 'POST');
  assert.equal(first.headers.authorization, 'Bearer abc');
  assert.deepEqual(first.json, { panel: 'veyd-desktop' });
  assert.equal(s.platform.requestsTo('/api/auth/logout').length, 2);
});

e2eTest('the hand-off page records its ticket and returns only to a path of the platform', async (s) => {
  const get = (query) => s.run('curl', ['-sS', '-o', '/dev/null', '-w', '%{http_code} %{redirect_url}',
    `https://play.ovrin.example/api/sso/session?${query}`]);
  assert.equal((await get('ticket=tk_1&next=%2Fapp%2Forbit-pad%3Fstandalone%3D1')).stdout,
    '302 https://play.ovrin.example/app/orbit-pad?standalone=1');
  assert.equal((await get('ticket=tk_2&next=%2F%2Fevil.example%2F')).stdout, '302 https://play.ovrin.example/');
  assert.deepEqual(s.platform.requestsTo('/api/sso/session').map((r) => r.query.ticket), ['tk_1', 'tk_2']);
});

e2eTest('a fake platform on its own is scripted and read through its control channel', async (s) => {
  const server = fileURLToPath(new URL('../fake-platform/server.mjs', import.meta.url));
  // On the test's own address, beside its platform on 443.
  const platform = s.spawn('platform', 'node', [server, '--cert', process.env.OVRIN_E2E_CERT,
    '--key', process.env.OVRIN_E2E_KEY, '--address', s.address, '--port', '0', '--control', `${s.address}:0`]);
  const ready = await platform.waitOutput(/^ready \S+:(\d+) control (\S+)$/m, { stream: 'stdout' });
  const control = `http://${ready[2]}`;
  const origin = `https://play.ovrin.example:${ready[1]}`;

  const scripted = await fetch(`${control}/reply`, { method: 'POST', body: JSON.stringify({ path: '/api/sso/ticket', spec: { status: 403 } }) });
  assert.equal(scripted.status, 200);
  const r = await s.run('curl', ['-sS', '-o', '/dev/null', '-w', '%{http_code}', '-X', 'POST', `${origin}/api/sso/ticket`]);
  assert.equal(r.stdout, '403');
  const requests = await (await fetch(`${control}/requests`)).json();
  assert.deepEqual(requests.map((q) => `${q.method} ${q.path}`), ['POST /api/sso/ticket']);
  assert.equal((await fetch(`${control}/nothing`)).status, 404);
});

e2eTest('closing a session ends everything it started, a daemon that left its group included', async (s) => {
  const nsOf = (pid) => readlinkSync(`/proc/${pid}/ns/pid`);
  const ns = nsOf(s.sandbox.initPid);
  const members = () => readdirSync('/proc').filter((d) => /^\d+$/.test(d)).filter((pid) => {
    try {
      return nsOf(pid) === ns;
    } catch {
      return false; // gone meanwhile
    }
  });
  await s.run('sh', ['-c', 'setsid -f sleep 600 >/dev/null 2>&1']);
  const before = members().length;
  assert.ok(before >= 6, `${before} processes: the X server, openbox, the bus, the keyring, sleep and the sandbox`);
  // A program killed by the test leaves no zombie that would hold the namespace open.
  const sleeper = s.spawn('sleeper', 'sh', ['-c', 'echo up; exec sleep 600']);
  await sleeper.waitOutput('up', { stream: 'stdout' });
  await sleeper.kill();

  await s.close();
  assert.equal(s.sandbox.closedCleanly, true, 'the namespace emptied without the fallback');
  assert.deepEqual(members(), []);
  assert.equal(existsSync(s.dir), false);
});
