// The desktop bridge in the real windows: speech messages through to spd-say, which windows and
// senders get native speech, and the launcher guard's navigation.
import { assert, e2eTest, PANEL_ADDRESS, sleep, eventually } from '../lib/index.mjs';

const ORIGIN = 'https://play.ovrin.example';
const needs = { needs: ['program'] };

const loads = (s, href) => s.platform.reports.filter((r) => r.name === 'loaded' && r.href === href);
const spdSay = (s) => s.fakeCalls('spd-say').map((c) => c.argv);

// Page code (sent as text): pings the window above, waits for the pong, then speaks its
// `speak` message if any. Reports whether the pong came.
function pingThenSpeak(e2e, { speak, stop, wait = 3000 } = {}) {
  return new Promise((resolve) => {
    let pong = false;
    addEventListener('message', (event) => {
      if (event.data && event.data.type === 'ovrin.tts.pong') pong = true;
    });
    window.parent.postMessage({ type: 'ovrin.tts.ping' }, '*');
    e2e.until(() => pong, wait).catch(() => {}).then(async () => {
      if (speak) window.parent.postMessage({ type: 'ovrin.tts.speak', ...speak }, '*');
      if (stop) {
        await e2e.sleep(300);
        window.parent.postMessage({ type: 'ovrin.tts.stop' }, '*');
      }
      resolve({ host: location.hostname, pong, desktop: window.__OVRIN_DESKTOP__ === true });
    });
  });
}

e2eTest('a panel\'s ping, speak and stop reach spd-say with the exact arguments', needs, async (s) => {
  s.platform.scenario('/app/orbit-pad', pingThenSpeak, {
    speak: { text: '-hello world', lang: 'en_US', rate: 1.5 },
    stop: true,
  });
  s.launch();
  const { value } = await s.platform.waitReport('result', { timeout: 30000 });
  assert.deepEqual(value, { host: 'play.ovrin.example', pong: true, desktop: true });
  await eventually(() => spdSay(s).length >= 3, 'three runs of spd-say');
  await sleep(300);
  // The speaking run is not waited for, so it may land after the stop's cancel run.
  const runs = spdSay(s);
  assert.deepEqual(runs[0], ['-C']);
  assert.deepEqual(runs.filter((argv) => argv[0] !== '-C'), [['-r', '50', '-l', 'en', '--', '-hello world']]);
  assert.deepEqual(runs.filter((argv) => argv[0] === '-C'), [['-C'], ['-C']]);
});

e2eTest('a further window labelled "ovrin-game" gets no pong; an admitted label does', needs, async (s) => {
  s.platform.scenario('/app/orbit-pad', async (e2e, origin) => ({
    game: await e2e.invoke('ovrin_open_window', { url: `${origin}/app/orbit-pad/game` }),
    battle: await e2e.invoke('ovrin_open_window', { url: `${origin}/app/orbit-pad/battle`, label: 'ovrin-battle-1' }),
  }), ORIGIN);
  s.platform.scenario('/app/orbit-pad/game', pingThenSpeak, { speak: { text: 'from the game' } });
  s.platform.scenario('/app/orbit-pad/battle', pingThenSpeak, {});
  s.launch();
  const result = (where) => s.platform.waitReport('result', { timeout: 30000, filter: (r) => r.href.startsWith(`${ORIGIN}${where}`) });
  const opened = await result('/app/orbit-pad?');
  assert.deepEqual(opened.value, { game: { ok: true, value: null }, battle: { ok: true, value: null } });
  assert.equal((await result('/app/orbit-pad/game')).value.pong, false);
  assert.equal((await result('/app/orbit-pad/battle')).value.pong, true);
  assert.ok(!spdSay(s).some((argv) => argv.includes('from the game')));
});

e2eTest('a frame on an untrusted origin gets no pong and speaks nothing', needs, async (s) => {
  s.platform.scenario('/app/orbit-pad', (e2e) => {
    for (const host of ['other.example', 'x.y.ovrin.example']) {
      const frame = document.createElement('iframe');
      frame.src = `https://${host}/e2e/speaker`;
      document.body.appendChild(frame);
    }
    return 'frames';
  });
  for (const host of ['other.example', 'x.y.ovrin.example']) {
    s.platform.scenario(`${host}/e2e/speaker`, pingThenSpeak, { speak: { text: `spoken for ${host}` } });
  }
  s.launch();
  const frame = (host) => s.platform.waitReport('result', { timeout: 30000, filter: (r) => r.host === host });
  assert.equal((await frame('x.y.ovrin.example')).value.pong, true);
  assert.equal((await frame('other.example')).value.pong, false);
  await eventually(() => spdSay(s).some((argv) => argv.includes('spoken for x.y.ovrin.example')), 'the trusted speak');
  await sleep(500);
  assert.ok(!spdSay(s).some((argv) => argv.includes('spoken for other.example')));
});

e2eTest('the launcher sends window main to its start address and a further window to the panel', needs, async (s) => {
  const start = `${ORIGIN}/app/orbit-pad?level=2`;
  const further = `${ORIGIN}/app/orbit-pad?w=2`;
  // Each window leaves for the launcher once; back on the panel, main opens the further window.
  s.platform.scenario('/app/orbit-pad', async (e2e, further) => {
    if (!sessionStorage.getItem('e2e.left')) {
      sessionStorage.setItem('e2e.left', '1');
      location.href = '/';
      return 'left';
    }
    if (location.search.includes('level=2')) return e2e.invoke('ovrin_open_window', { url: further, label: 'private-w2' });
    return 'back';
  }, further);
  s.launch([start]);
  await eventually(() => loads(s, PANEL_ADDRESS).length === 1, 'the further window back on the panel address');
  await sleep(1000);
  assert.equal(loads(s, start).length, 2, 'main: the start address, then back from the launcher');
  assert.equal(loads(s, further).length, 1);
  assert.equal(loads(s, PANEL_ADDRESS).length, 1, 'only the further window goes to the panel address');
  assert.equal(s.platform.requestsTo('/').length, 2);
});

e2eTest('sign-in addresses are left alone, also when the launcher led there', needs, async (s) => {
  const launcher = `${ORIGIN}/?ticket=tk_1&next=%2Fapp%2Forbit-pad`;
  const handoff = `${ORIGIN}/api/sso/session?ticket=tk_2&next=%2Fapp%2Forbit-pad`;
  s.platform.scenario('/app/orbit-pad', (e2e, launcher) => {
    location.href = launcher;
    return 'left';
  }, launcher);
  s.platform.scenario('/', (e2e, handoff) => {
    setTimeout(() => { location.href = handoff; }, 1000);
    return 'on the launcher';
  }, handoff);
  // The hand-off address as a document of its own, so that the guard has one to judge.
  s.platform.page('/api/sso/session', {
    headers: { 'content-type': 'text/html; charset=utf-8' },
    body: `<!doctype html><script>setTimeout(() => fetch('/__e2e/report', { method: 'POST',
      body: JSON.stringify({ name: 'handoff', value: document.referrer, href: location.href }) }), 1000);</script>`,
  });
  s.launch();
  const report = await s.platform.waitReport('handoff', { timeout: 30000 });
  assert.equal(report.href, handoff);
  assert.equal(report.value, launcher);
  await sleep(500);
  assert.equal(s.platform.requestsTo('/app/orbit-pad').length, 1, 'the window never went back');
});

e2eTest('a frame on the launcher never navigates', needs, async (s) => {
  s.platform.scenario('/app/orbit-pad', () => {
    const frame = document.createElement('iframe');
    frame.src = '/';
    document.body.appendChild(frame);
    return 'frame';
  });
  s.platform.scenario('/', (e2e) => e2e.sleep(1500).then(() => ({ href: location.href, top: window === window.top })));
  s.launch();
  const report = await s.platform.waitReport('result', { timeout: 30000, filter: (r) => r.href === `${ORIGIN}/` });
  assert.deepEqual(report.value, { href: `${ORIGIN}/`, top: false });
  assert.equal(s.platform.requestsTo('/app/orbit-pad').length, 1);
  assert.equal(s.platform.requestsTo('/').length, 1);
});
