// The signed-out-elsewhere watcher as the user meets it: a sign-out made by another process
// (the command line, another app writing the marker) drops window main's web sign-in and
// sends it back to its start address, once, within a poll interval or at the next focus gain.
import { assert, e2eTest, ENGLISH_TITLE, PROGRAM, sleep } from '../lib/index.mjs';

const ORIGIN = 'https://play.ovrin.example';
const START_URL = `${ORIGIN}/app/orbit-pad?start=arg`;
const needs = { needs: ['program'], timeout: 90000 };
const RECORD_ATTRS = { service: 'example.ovrin.desktop-signin', username: 'shared' };
const record = () => JSON.stringify({ v: 1, user_id: 'user-1', refresh_token: 'rt_' + 'a'.repeat(40), updated_at: Date.now() });
const POLL = 1500;
// A poll interval, plus the page load that shows the action.
const ACTS_WITHIN = POLL + 500;
// Longer than a poll interval: long enough to show that nothing happens.
const QUIET = 2000;
const ELSEWHERE = "[ovrin-signin] signed out elsewhere: clearing this app's cookies and showing the sign-in wall";

const world = (s, env = {}) => ({ OVRIN_SIGNIN_DIR: s.path('signin'), ...env });
const actions = (app) => app.lines('stderr').filter((l) => l === ELSEWHERE).length;
const loadsAfter = (s, seq, path = '/app/orbit-pad') => s.platform.requests.filter((r) => r.seq > seq && r.path === path);
const lastSeq = (s) => s.platform.requests.at(-1)?.seq ?? -1;
// Another app's sign-out: the marker and nothing else.
const writeMarker = (s, value) =>
  s.run('sh', ['-c', 'mkdir -p "$1" && printf "%s\\n" "$2" > "$1/signed-out-at"', 'sh', s.path('signin'), String(value)]);
const activate = (s, id) => s.run('wmctrl', ['-i', '-a', id]);
async function waitActive(s, id) {
  for (let i = 0; ; i++) {
    const r = await s.run('xdotool', ['getactivewindow']);
    if (r.code === 0 && Number(r.stdout.trim()) === Number(id)) return;
    assert.ok(i < 100, `window ${id} never became active`);
    await sleep(50);
  }
}

e2eTest('a sign-out by another process clears window main and sends it to start_url within 1.5 s, once, also after a hand-off', needs, async (s) => {
  await s.secret.store(RECORD_ATTRS, record());
  // Window main leaves its first page, so that going back is the watcher's doing.
  s.platform.scenario('/app/orbit-pad', async () => { location.href = '/app/other-panel'; });
  s.platform.scenario('/app/other-panel', async () => 'moved');
  const app = s.launch([START_URL], { env: world(s) });
  await app.waitOutput('[ovrin-signin] start: shared session \u2192 ticket hand-off', { timeout: 30000 });
  await s.platform.waitReport('result', { timeout: 30000, filter: (r) => r.value === 'moved' });
  s.platform.scenario('/app/orbit-pad', async () => document.cookie);
  const [moved] = s.platform.requestsTo('/app/other-panel');
  assert.match(moved.headers.cookie ?? '', /ovrin_session=/, 'signed in by the hand-off');
  const before = lastSeq(s);

  const signout = await s.run(PROGRAM, ['--ovrin-signout'], { env: world(s), timeout: 30000 });
  const signedOut = Date.now();
  assert.deepEqual([signout.code, signout.stdout], [0, 'shared sign-in: signed out (record removed)\n']);

  const back = await s.platform.until(() => loadsAfter(s, before)[0], { timeout: 5000, what: 'window main back on its start address' });
  assert.ok(back.time - signedOut < ACTS_WITHIN, `${back.time - signedOut} ms after the sign-out`);
  assert.equal(`${ORIGIN}${back.path}${back.rawQuery}`, START_URL, 'start_url, not the page shown');
  assert.equal(back.headers.cookie, undefined, 'browsing data cleared first');
  assert.equal(loadsAfter(s, before, '/api/sso/session').length, 0, 'not the hand-off address');
  await app.waitOutput(ELSEWHERE);

  await sleep(QUIET);
  assert.equal(actions(app), 1);
  assert.deepEqual(loadsAfter(s, back.seq), [], 'the same marker is not acted on again');
  app.kill();
});

e2eTest('a marker already there at start, a smaller one and the same one again do nothing; a newer one acts', needs, async (s) => {
  const marker = Date.now() - 60000;
  await writeMarker(s, marker);
  const app = s.launch([], { env: world(s) });
  await s.platform.waitReport('loaded', { timeout: 30000 });
  const cases = [
    // [marker written, whether window main is sent back]
    [null, false],
    [marker - 1000, false],
    [marker, false], // the smaller one did not lower the value held
    [marker + 1, true],
  ];
  for (const [value, acts] of cases) {
    const before = lastSeq(s);
    if (value !== null) await writeMarker(s, value);
    if (acts) {
      await s.platform.until(() => loadsAfter(s, before)[0], { timeout: ACTS_WITHIN + 1000, what: `action on marker ${value}` });
      await app.waitOutput(ELSEWHERE);
    } else {
      await sleep(QUIET);
      assert.equal(actions(app), 0, `marker ${value}`);
      assert.deepEqual(loadsAfter(s, before), [], `marker ${value}`);
    }
  }
  app.kill();
});

e2eTest('a focus gain of window main checks at once; a focus loss does not', needs, async (s) => {
  const app = s.launch([], { env: world(s) });
  const main = await s.waitWindow(ENGLISH_TITLE, { timeout: 30000 });
  const bare = s.launchBare('https://other.example/e2e/elsewhere', { title: 'elsewhere' });
  await bare.waitOutput('loaded https://other.example/e2e/elsewhere', { stream: 'stdout', timeout: 30000 });
  const other = await s.waitWindow('elsewhere');
  await activate(s, main.id);
  await waitActive(s, main.id);

  // The first action shows when the watcher's poll runs: the next one is 1.5 s later.
  await writeMarker(s, Date.now());
  await app.waitOutput(ELSEWHERE, { timeout: ACTS_WITHIN + 1000 });
  const polled = Date.now();
  await writeMarker(s, Date.now() + 1);
  await activate(s, other.id);
  await waitActive(s, other.id);
  await sleep(Math.max(0, polled + 500 - Date.now()));
  assert.equal(actions(app), 1, 'losing the focus checks nothing');
  const focused = Date.now();
  await activate(s, main.id);
  await app.until(() => actions(app) === 2, { what: 'the focus check' });
  const acted = Date.now();
  assert.ok(acted - polled < POLL - 200, `acted ${acted - polled} ms after the poll, ${acted - focused} ms after the focus`);
  app.kill();
  bare.kill();
});

e2eTest('closing window main ends the watcher; the program runs on with a further window and exits 0 after it', needs, async (s) => {
  s.platform.scenario('/app/orbit-pad', async (e2e) =>
    e2e.invoke('ovrin_open_window', { url: 'https://play.ovrin.example/app/battle', label: 'ovrin-battle-1' }));
  const app = s.launch([], { env: world(s) });
  const { value } = await s.platform.waitReport('result', { timeout: 30000 });
  assert.deepEqual(value, { ok: true, value: null });
  await s.platform.waitReport('loaded', { filter: (r) => new URL(r.href).pathname === '/app/battle' });
  const main = await s.waitWindow(ENGLISH_TITLE);
  await s.closeWindow(main.id);
  for (let i = 0; (await s.windows()).some((w) => w.id === main.id); i++) {
    assert.ok(i < 100, 'window main closes');
    await sleep(50);
  }
  // The watcher's next probe finds the window gone; a marker after that meets no watcher.
  await sleep(QUIET);
  await writeMarker(s, Date.now());
  await sleep(QUIET);
  assert.ok(app.running, 'the further window keeps the program running');
  assert.equal(actions(app), 0, 'no check ran after the window had gone');

  const [further] = await s.windows();
  await s.closeWindow(further.id);
  const exit = await app.waitExit({ timeout: 10000 });
  assert.deepEqual({ code: exit.code, signal: exit.signal }, { code: 0, signal: null });
});

e2eTest('with shared sign-in switched off, markers written elsewhere change nothing', needs, async (s) => {
  const app = s.launch([], { env: world(s, { OVRIN_SHARED_SIGNIN: ' 0' }) });
  const main = await s.waitWindow(ENGLISH_TITLE, { timeout: 30000 });
  await s.platform.waitReport('loaded');
  const bare = s.launchBare('https://other.example/e2e/elsewhere', { title: 'elsewhere' });
  const other = await s.waitWindow('elsewhere');
  const before = lastSeq(s);
  await writeMarker(s, Date.now());
  await sleep(QUIET);
  // No focus handler either.
  await activate(s, other.id);
  await waitActive(s, other.id);
  await activate(s, main.id);
  await waitActive(s, main.id);
  await sleep(500);
  assert.equal(actions(app), 0);
  assert.deepEqual(loadsAfter(s, before), []);
  assert.deepEqual(app.lines('stderr').filter((l) => l.startsWith('[ovrin-signin] ')), ['[ovrin-signin] start: off']);
  app.kill();
  bare.kill();
});
