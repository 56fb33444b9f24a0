// The program under load and faults: a page that floods the command channel, windows closed
// while their calls are in flight, pages that navigate away mid-call, a Secret Service that is
// gone, stopped or locked, and a platform that fails every way during the start hand-off.
import { describe } from 'node:test';
import { cpus } from 'node:os';
import { assert, e2eTest, ENGLISH_TITLE, PANEL_ADDRESS, PROGRAM, sleep } from '../lib/index.mjs';

const HOST = 'play.ovrin.example';
const RECORD_ATTRS = { service: 'example.ovrin.desktop-signin', username: 'shared' };
const OLD_REFRESH = 'rt_' + 'a'.repeat(40);
const record = () => JSON.stringify({ v: 1, user_id: 'user-1', refresh_token: OLD_REFRESH, updated_at: Date.now() });
const SIGNIN_LOG = '[ovrin-signin] ';
const FURTHER_TITLE = 'اورین';
const needs = (timeout = 90000) => ({ needs: ['program'], timeout });

// The resident memory of a process of the test's desktop, in KiB.
async function rssKib(s, pid, field = 'VmRSS') {
  const r = await s.run('cat', [`/proc/${pid}/status`]);
  const m = r.stdout.match(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm'));
  assert.ok(m, `no ${field} for pid ${pid}: ${r.stderr}`);
  return Number(m[1]);
}

// The pid (inside the test's desktop) of the Secret Service provider, as the bus knows it.
async function keyringPid(s) {
  const r = await s.run('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/',
    'org.freedesktop.DBus.GetConnectionUnixProcessID', 'string:org.freedesktop.secrets']);
  const m = r.stdout.match(/uint32 (\d+)/);
  assert.ok(m, `the Secret Service has no owner: ${r.stderr}`);
  return m[1];
}

// Puts the test's Secret Service into `mode`: gone (killed), hung (stopped) or locked.
async function breakStore(s, mode) {
  if (mode === 'locked') {
    for (const path of ['/org/freedesktop/secrets/aliases/default', '/org/freedesktop/secrets/collection/login']) {
      await s.run('gdbus', ['call', '--session', '--dest', 'org.freedesktop.secrets', '--object-path',
        '/org/freedesktop/secrets', '--method', 'org.freedesktop.Secret.Service.Lock', `[objectpath '${path}']`]);
    }
    return;
  }
  const pid = await keyringPid(s);
  const r = await s.run('kill', [mode === 'hung' ? '-STOP' : '-KILL', pid]);
  assert.equal(r.code, 0, r.stderr);
}

async function expectCleanExit(app, timeout = 20000) {
  const exit = await app.waitExit({ timeout });
  assert.deepEqual({ code: exit.code, signal: exit.signal }, { code: 0, signal: null }, app.stderr.slice(-2000));
  assert.doesNotMatch(app.stderr, /Sanitizer|Segmentation|core dumped|terminate called/);
}

e2eTest('a page that floods the channel gets every call answered, and the UI process stays flat', needs(240000), async (s) => {
  s.platform.scenario('/app/orbit-pad', async (e2e) => {
    const invoke = window.__OVRIN_SHELL__.core.invoke;
    const seen = { ok: 0, badArgs: 0, rawBody: 0, refused: 0, notFound: 0, wrong: [] };
    const wrong = (i, what) => { if (seen.wrong.length < 10) seen.wrong.push(`${i}: ${what}`); };
    const expectError = (i, p, re, key) => p.then((v) => wrong(i, `answered ${JSON.stringify(v)}`),
      (e) => (re.test(String(e)) ? seen[key]++ : wrong(i, String(e))));
    const one = (i) => {
      switch (i % 10) {
        case 0: return expectError(i, invoke('ovrin_window_ctl', { op: 7 }), /op/, 'badArgs');
        case 1: return expectError(i, invoke('ovrin_window_ctl', new Uint8Array([1, 2, 3])), /op/, 'rawBody');
        case 2: return expectError(i, invoke('ovrin_flood_probe', { i }), /^Command ovrin_flood_probe not allowed by ACL$/, 'refused');
        case 3: return expectError(i, invoke('veyd_devtools', { i }), /./, 'notFound');
        default: return invoke('ovrin_app_ready', { i }).then((v) => (v === null ? seen.ok++ : wrong(i, JSON.stringify(v))),
          (e) => wrong(i, String(e)));
      }
    };
    const TOTAL = 100000;
    const BATCH = 200;
    for (let i = 0; i < TOTAL; i += BATCH) {
      await Promise.all(Array.from({ length: BATCH }, (_, j) => one(i + j)));
      if (i + BATCH === 20000) {
        await e2e.report('at', 20000);
        await e2e.sleep(2000);
      }
    }
    await e2e.report('at', TOTAL);
    await e2e.sleep(2000);
    return seen;
  });
  const app = s.launch([], { env: { OVRIN_SHARED_SIGNIN: '0' } });
  const win = await s.waitWindow(ENGLISH_TITLE, { timeout: 30000 });
  await s.platform.waitReport('at', { filter: (r) => r.value === 20000, timeout: 120000 });
  const warm = await rssKib(s, win.pid);
  await s.platform.waitReport('at', { filter: (r) => r.value === 100000, timeout: 200000 });
  const end = await rssKib(s, win.pid);
  const { value } = await s.platform.waitReport('result', { timeout: 10000 });
  assert.deepEqual(value, { ok: 60000, badArgs: 10000, rawBody: 10000, refused: 10000, notFound: 10000, wrong: [] });
  // 80,000 calls after warm-up: a leak of a few hundred bytes each would show.
  const growth = end - warm;
  process.stderr.write(`flood: UI process RSS ${warm} KiB after 20k calls, ${end} KiB after 100k\n`);
  assert.ok(growth < 24 * 1024, `the UI process grew by ${growth} KiB between 20k and 100k calls (${warm} -> ${end})`);
  await s.closeWindow(win.id);
  await expectCleanExit(app);
});

e2eTest('a window closed with its task commands in flight leaves the program answering, and it ends cleanly', needs(), async (s) => {
  const dir = s.path('signin');
  s.platform.scenario('/app/orbit-pad', async (e2e) => {
    await e2e.invoke('ovrin_open_window', { url: 'https://play.ovrin.example/app/battle', label: 'ovrin-battle-1' });
    for (let i = 0; ; i++) {
      await e2e.report('alive', { i, ready: await e2e.invoke('ovrin_app_ready') });
      await e2e.sleep(250);
    }
  });
  // The further window keeps window tasks and sign-out jobs (stuck on the held device lock)
  // in flight until it is closed.
  s.platform.scenario('/app/battle', async (e2e) => {
    const invoke = window.__OVRIN_SHELL__.core.invoke;
    let fired = 0;
    for (let round = 0; ; round++) {
      const batch = [];
      for (let i = 0; i < 30; i++) batch.push(invoke('ovrin_window_ctl', { op: 'size', width: 600 + (fired++ % 50), height: 500 }).catch(() => {}));
      if (round < 20) invoke('ovrin_signin_forget').catch(() => {});
      await Promise.all(batch);
      if (round === 5) await e2e.report('firing', fired);
    }
  });
  const app = s.launch([], { env: { OVRIN_SIGNIN_DIR: dir } });
  await s.platform.waitReport('loaded', { timeout: 30000, filter: (r) => new URL(r.href).pathname === '/app/orbit-pad' });
  await s.run('sh', ['-c', `mkdir -p "${dir}" && touch "${dir}/device.lock"`]);
  await s.platform.waitReport('firing', { timeout: 30000 });
  const further = await s.waitWindow(FURTHER_TITLE);
  await s.closeWindow(further.id);
  const closedAt = Date.now();
  // Window main keeps answering, also once the jobs of the closed window have ended.
  await sleep(4000);
  await s.platform.waitReport('alive', { filter: (r) => r.time > closedAt + 3500 && r.value.ready.ok });
  assert.equal((await s.windows()).filter((w) => w.title === FURTHER_TITLE).length, 0);
  const main = await s.waitWindow(ENGLISH_TITLE);
  await s.closeWindow(main.id);
  await expectCleanExit(app);
});

e2eTest('window main closed during a sign-in job: the program ends cleanly without waiting for the platform', needs(), async (s) => {
  s.platform.reply('/api/sso/ticket', { delay: 12000, json: { ticket: 't'.repeat(35) } });
  s.platform.scenario('/app/orbit-pad', async (e2e) => e2e.invoke('ovrin_signin_mint', { access: 'page-token' }));
  const app = s.launch();
  await s.platform.waitRequest('/api/sso/ticket', { timeout: 30000 });
  const main = await s.waitWindow(ENGLISH_TITLE);
  await s.closeWindow(main.id);
  const closedAt = Date.now();
  await expectCleanExit(app, 15000);
  assert.ok(Date.now() - closedAt < 8000, 'the exit does not wait for the job to end');
});

e2eTest('a foreign page that navigates to the panel page: its queued calls are not judged as the panel\'s', needs(), async (s) => {
  const dir = s.path('signin');
  // The panel page leaves for a page of the maker's domain (admitted by the tables, but not
  // the application's own page), which queues sign-in calls behind busy workers and navigates
  // back to the panel page before they run.
  s.platform.scenario('/app/orbit-pad', async (e2e) => {
    if (location.search.includes('back=1')) return 'back';
    await e2e.sleep(1500);
    location.href = 'https://id.ovrin.example/e2e/away';
    return 'left';
  });
  // Exactly one sign-out per worker thread of the program, each stuck for 3 s on the held
  // device lock; the lock is freed only once they have given up, so none of them signs out.
  const workers = Math.min(Math.max(cpus().length, 4), 16);
  s.platform.scenario('id.ovrin.example/e2e/away', async (e2e, workers) => {
    const invoke = window.__OVRIN_SHELL__.core.invoke;
    for (let i = 0; i < workers; i++) invoke('ovrin_signin_forget').catch(() => {});
    invoke('ovrin_signin_mint', { access: 'foreign-token' }).catch(() => {});
    invoke('ovrin_signin_share', { ticket: 'foreign-ticket-0123456789' }).catch(() => {});
    await e2e.report('queued', true);
    location.href = 'https://play.ovrin.example/app/orbit-pad?standalone=1&sv=1.0.0.3&back=1';
  }, workers);
  const app = s.launch([], { env: { OVRIN_SIGNIN_DIR: dir } });
  await s.platform.waitReport('loaded', { timeout: 30000 });
  await s.run('sh', ['-c', `mkdir -p "${dir}" && touch "${dir}/device.lock"`]);
  const queued = await s.platform.waitReport('queued', { timeout: 30000 });
  await s.platform.waitReport('result', { filter: (r) => r.value === 'back', timeout: 30000 });
  // The sign-outs give up at 3 s; the queued calls then find the lock free. None of them may
  // act for the foreign page.
  await sleep(Math.max(0, queued.time + 4000 - Date.now()));
  await s.run('rm', ['-f', `${dir}/device.lock`]);
  await sleep(5000);
  const foreign = s.platform.requests.filter((r) => r.path === '/api/sso/ticket' || r.path === '/api/sso/client-session');
  assert.deepEqual(foreign.map((r) => `${r.path} ${r.headers.authorization ?? ''} ${r.body}`), []);
  app.kill();
});

e2eTest('the panel page that navigates away mid-call: the new page gets only its own answers', needs(), async (s) => {
  s.platform.reply('/api/sso/ticket', { delay: 2500, json: { ticket: 't'.repeat(35) } });
  s.platform.scenario('/app/orbit-pad', async (e2e) => {
    const invoke = window.__OVRIN_SHELL__.core.invoke;
    invoke('ovrin_signin_mint', { access: 'panel-token' }).catch(() => {});
    invoke('ovrin_window_ctl', { op: 'size', width: 700, height: 500 }).catch(() => {});
    await e2e.report('calling', true);
    location.href = 'https://x.y.ovrin.example/e2e/next';
  });
  s.platform.scenario('x.y.ovrin.example/e2e/next', async (e2e) => {
    const answers = [];
    window.__OVRIN_SHELL__.event.listen('ovrin://update-progress', (e) => answers.push(['event', e.payload]));
    answers.push(['state', await e2e.invoke('ovrin_signin_state')]);
    answers.push(['ready', await e2e.invoke('ovrin_app_ready')]);
    await e2e.sleep(5000);
    return answers;
  });
  const app = s.launch([], { env: { OVRIN_SIGNIN_DIR: s.path('signin') } });
  const { value } = await s.platform.waitReport('result', { timeout: 40000, filter: (r) => r.host === 'x.y.ovrin.example' });
  assert.deepEqual(value, [
    ['state', { ok: false, error: 'no' }],
    ['ready', { ok: false, error: 'ready: not the application\'s own page' }],
  ]);
  const main = await s.waitWindow(ENGLISH_TITLE);
  await s.closeWindow(main.id);
  await expectCleanExit(app);
});

// Every sign-in operation while the Secret Service is gone, hung or locked: each answers its
// code within its bound (a store call is cut off after 5 s).
const STORE_BOUND_MS = 8000;
e2eTest('a 20 MiB window title is cut at a character boundary and the program lives on', needs(), async (s) => {
  s.platform.scenario('/app/orbit-pad', async (e2e) => {
    // 4095 letters, one two-byte character at the bound, then 20 MiB more.
    const title = 'a'.repeat(4095) + '\u00e9' + 'b'.repeat(20 << 20);
    const opened = await e2e.invoke('ovrin_open_window', {
      url: 'https://play.ovrin.example/app/battle', label: 'ovrin-battle-1', title });
    await e2e.sleep(1000);
    return { opened, ready: await e2e.invoke('ovrin_app_ready') };
  });
  const app = s.launch([], { env: { OVRIN_SHARED_SIGNIN: '0' } });
  const { value } = await s.platform.waitReport('result', {
    filter: (r) => new URL(r.href).pathname === '/app/orbit-pad', timeout: 60000 });
  assert.deepEqual(value, { opened: { ok: true, value: null }, ready: { ok: true, value: null } });
  const further = await s.waitWindow((w) => (w.title ?? '').startsWith('aaaa'));
  assert.equal(further.title, 'a'.repeat(4095) + '\u00e9');
  await s.closeWindow(further.id);
  const main = await s.waitWindow(ENGLISH_TITLE);
  await s.closeWindow(main.id);
  await expectCleanExit(app);
});

e2eTest('a request body over 32 MiB is refused unread, and smaller ones still pass', needs(), async (s) => {
  s.platform.scenario('/app/orbit-pad', async (e2e) => {
    const big = 33 << 20;
    return {
      json: await e2e.invoke('ovrin_app_ready', { pad: 'x'.repeat(big) }),
      raw: await e2e.invoke('ovrin_app_ready', new Uint8Array(big)),
      under: await e2e.invoke('ovrin_app_ready', { pad: 'x'.repeat(31 << 20) }),
    };
  });
  const app = s.launch([], { env: { OVRIN_SHARED_SIGNIN: '0' } });
  const { value } = await s.platform.waitReport('result', { timeout: 60000 });
  const refused = { ok: false, error: 'request refused: the request body is over 32 MiB' };
  assert.deepEqual(value, { json: refused, raw: refused, under: { ok: true, value: null } });
  const main = await s.waitWindow(ENGLISH_TITLE);
  await s.closeWindow(main.id);
  await expectCleanExit(app);
});

describe('the secret store failing during each sign-in operation', { concurrency: true }, () => {
  for (const mode of ['gone', 'hung', 'locked']) {
    e2eTest(`store ${mode}: every operation answers its code in time`, needs(150000), async (s) => {
      await s.secret.store(RECORD_ATTRS, record());
      await breakStore(s, mode);
      s.platform.scenario('/app/orbit-pad', async (e2e) => {
        const timed = async (cmd, args) => {
          const t0 = Date.now();
          const r = await e2e.invoke(cmd, args);
          return { cmd, ...r, ms: Date.now() - t0 };
        };
        return [
          await timed('ovrin_signin_state'),
          await timed('ovrin_signin_mint', { access: 'page-token' }),
          await timed('ovrin_signin_share', { ticket: 'ticket-0123456789abcdef' }),
          await timed('ovrin_signin_forget'),
          await timed('ovrin_signin_forget_here'),
        ];
      });
      const started = Date.now();
      const app = s.launch();
      await app.waitOutput(`${SIGNIN_LOG}start: own sign-in (no-vault)`, { stream: 'stderr', timeout: 30000 });
      const handoffMs = Date.now() - started;
      const { value } = await s.platform.waitReport('result', { timeout: 90000 });
      const loaded = await s.platform.waitReport('loaded');
      assert.equal(new URL(loaded.href).pathname, '/app/orbit-pad', 'window main opens start_url');
      const got = value.map((r) => [r.cmd, r.ok ? r.value : r.error]);
      assert.deepEqual(got, [
        ['ovrin_signin_state', { signed_in: false }],
        ['ovrin_signin_mint', 'no-vault'],
        ['ovrin_signin_share', 'no-vault'],
        ['ovrin_signin_forget', 'no-vault'],
        ['ovrin_signin_forget_here', 'no-vault'],
      ]);
      for (const r of value) assert.ok(r.ms < STORE_BOUND_MS, `${r.cmd} took ${r.ms} ms`);
      assert.ok(handoffMs < STORE_BOUND_MS + 5000, `the start hand-off ended after ${handoffMs} ms`);
      process.stderr.write(`store ${mode}: hand-off ${handoffMs} ms; ${value.map((r) => `${r.cmd} ${r.ms} ms`).join(', ')}\n`);

      // The command-line modes in the same state.
      let t0 = Date.now();
      let r = await s.run(PROGRAM, ['--ovrin-signout'], { timeout: 30000 });
      assert.deepEqual([r.code, r.stdout, r.stderr], [2, '', 'shared sign-in: sign-out failed (no-vault)\n']);
      assert.ok(Date.now() - t0 < STORE_BOUND_MS, `sign-out mode took ${Date.now() - t0} ms`);
      t0 = Date.now();
      r = await s.run(PROGRAM, ['--ovrin-signin-state'], { timeout: 30000 });
      assert.deepEqual([r.code, r.stdout], [0, 'shared sign-in: signed out\n']);
      assert.ok(Date.now() - t0 < STORE_BOUND_MS, `state mode took ${Date.now() - t0} ms`);
      app.kill();
    });
  }
});

// The platform failing during the start hand-off: window main still opens on start_url, and
// the hand-off ends within its bounds (8 s to a reply head, 8 s more for a 2xx body).
const HANDOFF_CASES = [
  // [name, path, reply, reason, at least ms, at most ms, record afterwards]
  ['refresh refused', '/api/auth/refresh', { status: 401, json: {} }, 'refused', 0, 5000, 'deleted'],
  ['refresh 5xx', '/api/auth/refresh', { status: 503, body: 'down' }, 'offline', 0, 5000, 'old'],
  ['refresh not JSON', '/api/auth/refresh', { status: 200, body: '<html>' }, 'offline', 0, 5000, 'old'],
  ['refresh slow head', '/api/auth/refresh', { delay: 12000, json: {} }, 'offline', 7500, 11000, 'old'],
  ['refresh slow body', '/api/auth/refresh', { bodyAfter: 12000, json: { token: 'a', refreshToken: 'b'.repeat(40) } }, 'offline', 7500, 11000, 'old'],
  ['refresh reset', '/api/auth/refresh', { reset: true }, 'offline', 0, 5000, 'old'],
  ['ticket refused', '/api/sso/ticket', { status: 403, json: {} }, 'refused', 0, 5000, 'deleted'],
  ['ticket slow body', '/api/sso/ticket', { bodyAfter: 12000, json: { ticket: 't'.repeat(35) } }, 'offline', 7500, 11000, 'renewed'],
  ['ticket reset', '/api/sso/ticket', { reset: true }, 'offline', 0, 5000, 'renewed'],
  ['no listener', null, null, 'offline', 0, 6000, 'old'],
];
describe('the platform failing during the start hand-off', { concurrency: true }, () => {
  for (const [name, path, reply, reason, atLeast, atMost, after] of HANDOFF_CASES) {
    e2eTest(`hand-off, ${name}: the window opens on start_url with "${reason}"`, needs(), async (s) => {
      await s.secret.store(RECORD_ATTRS, record());
      if (path) s.platform.reply(path, reply);
      else await s.platform.close();
      const started = Date.now();
      const app = s.launch();
      await app.waitOutput(`${SIGNIN_LOG}start: own sign-in (${reason})`, { stream: 'stderr', timeout: 30000 });
      const ms = Date.now() - started;
      process.stderr.write(`hand-off ${name}: ${ms} ms\n`);
      assert.ok(ms >= atLeast && ms <= atMost, `the hand-off ended after ${ms} ms, not within [${atLeast}, ${atMost}]`);
      if (path) {
        const loaded = await s.platform.waitReport('loaded', { timeout: 15000 });
        const opened = new URL(loaded.href);
        assert.equal(`https://${opened.host}${opened.pathname}${opened.search}`, PANEL_ADDRESS);
        assert.equal(s.platform.requestsTo('/api/sso/session').length, 0, 'no hand-off address');
      } else {
        await s.platform.listen({ host: s.address, port: 443 });
      }
      await s.waitWindow(ENGLISH_TITLE, { timeout: 15000 });
      const stored = await s.secret.lookup(RECORD_ATTRS);
      if (after === 'deleted') assert.equal(stored, null);
      else if (after === 'old') assert.equal(JSON.parse(stored).refresh_token, OLD_REFRESH);
      else assert.notEqual(JSON.parse(stored).refresh_token, OLD_REFRESH);
      app.kill();
    });
  }
});
