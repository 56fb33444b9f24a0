// Start-up, side by side in one session: the program and two references on the same local
// panel page of the fake platform, turn about: the harness's bare WebKitGTK window, and the same
// window with WebRTC and the media stream turned on, as the program turns them on for its main
// window (the reference that the program's own work is held to). Measured for each start:
// - exec to the page's first document script: a wrapper shell notes the time just before it
//   execs the program, the page's first inline script reports Date.now() (the program's own
//   page API and bridge scripts run before it, at document start);
// - the peak RSS of the UI process (VmHWM, its web processes not counted), read once the page
//   has loaded and the window is maximized (the program maximizes its window itself; the bare
//   one is maximized through the window manager, so both draw the same surface).
// The navigation's start in the web process (performance.timeOrigin) splits the first figure
// into the UI process's own start and the page load.
// The program also starts without its page extension (OVRIN_PAGE_EXTENSION=0), so that what
// loading the extension costs at start (time, and the RSS of the UI and web processes) is seen
// beside the noise of paired starts.
// Medians of several starts, and the median of each round's ratio; targets: at most 1.1 times
// the bare window, at most 1.05 times the window with the program's media settings, in both.
//   bench/startup/run
import { appendFileSync, readFileSync } from 'node:fs';
import { assert, e2eTest, PANEL_ADDRESS, sleep } from '../../tests/e2e/lib/index.mjs';

const RUNS = Number(process.env.OVRIN_BENCH_ROUNDS ?? 9);
const PAGE_PATH = '/app/orbit-pad';

// The first script of the page reports at once; the load event follows.
const PAGE = `<!doctype html><html><head><meta charset="utf-8"><title>start-up</title><script>
(() => {
  const t = Date.now();
  const report = (name, value) => fetch('/__e2e/report', { method: 'POST', keepalive: true,
    headers: { 'content-type': 'text/plain' }, body: JSON.stringify({ name, value, href: location.href }) })
    .catch(() => {});
  report('first-script', { t, origin: performance.timeOrigin, shell: typeof window.__OVRIN_SHELL__ });
  addEventListener('load', () => report('load', { t: Date.now() }));
})();
</script></head><body style="margin:0;background:#1f6f54"></body></html>`;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The peak RSS in MB of the process that nsenter started for `child` (the wrapper shell's
// exec made it the program itself).
const childrenOf = (pid) => readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(/\s+/).filter(Boolean);
const hwmMb = (pid) => Number(/^VmHWM:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;

function peakRssMb(child) {
  return hwmMb(childrenOf(child.pid)[0]);
}

// The peak RSS in MB of the web processes below that process, summed.
function webRssMb(child) {
  let total = 0;
  const walk = (pid) => {
    for (const c of childrenOf(pid)) {
      if (readFileSync(`/proc/${c}/comm`, 'utf8').trim().startsWith('WebKitWebProces')) total += hwmMb(c);
      walk(c);
    }
  };
  walk(childrenOf(child.pid)[0]);
  return total;
}

async function start(s, kind, round) {
  const wrapper = 'echo "exec-at $EPOCHREALTIME" >&2; exec "$@"';
  const bare = process.env.OVRIN_E2E_BARE_WINDOW;
  const command = {
    program: [process.env.OVRIN_E2E_PROGRAM],
    noext: ['env', 'OVRIN_PAGE_EXTENSION=0', process.env.OVRIN_E2E_PROGRAM],
    bare: [bare, PANEL_ADDRESS, 'bare'],
    media: [bare, '--media', PANEL_ADDRESS, 'bare'],
  }[kind];
  const seen = s.platform.reports.length;
  const child = s.spawn(`${kind}-${round}`, 'bash', ['-c', wrapper, 'bash', ...command]);
  const [, seconds] = await child.waitOutput(/^exec-at (\d+\.\d+)$/m);
  const execAt = Number(seconds) * 1000;
  const after = (name) => s.platform.waitReport(name, { filter: (r) => s.platform.reports.indexOf(r) >= seen, timeout: 30000 });
  const first = await after('first-script');
  await after('load');
  const isProgram = kind === 'program' || kind === 'noext';
  const win = await s.waitWindow(isProgram ? 'Orbit Pad' : 'bare');
  if (!isProgram) await s.run('wmctrl', ['-i', '-r', win.id, '-b', 'add,maximized_vert,maximized_horz']);
  await s.desktop.waitState(win.id, (w) => w.maximized, { what: 'maximized' });
  await sleep(1000);
  const rss = peakRssMb(child);
  const web = webRssMb(child);
  await s.closeWindow(win.id);
  const exit = await child.waitExit({ timeout: 20000 });
  assert.equal(exit.code, 0, `${kind} exit`);
  if (isProgram) assert.equal(first.value.shell, 'object', 'the page API is there at the first script');
  return { ms: first.value.t - execAt, nav: first.value.origin - execAt, rss, web };
}

e2eTest('start-up: the program beside a bare WebKitGTK window', { needs: ['program', 'bare_window'], timeout: 600000 }, async (s, t) => {
  s.platform.page(PAGE_PATH, { headers: { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' }, body: PAGE });
  const kinds = ['program', 'bare', 'media', 'noext'];
  // One start of each first, so that all find the files in the page cache.
  for (const kind of kinds) await start(s, kind, 'warm');
  const runs = { program: [], bare: [], media: [], noext: [] };
  for (let round = 0; round < RUNS; round++) {
    // Each kind takes each place in the order in turn.
    const order = kinds.map((_, i) => kinds[(i + round) % kinds.length]);
    for (const kind of order) runs[kind].push(await start(s, kind, round));
  }
  const figure = (kind, key) => median(runs[kind].map((r) => r[key]));
  // Paired: the program's figure over the reference's of the same round.
  const paired = (kind, key) => median(runs.program.map((r, i) => r[key] / runs[kind][i][key]));
  const list = (kind, key, digits = 0) => runs[kind].map((r) => r[key].toFixed(digits)).join(' ');
  const lines = [
    `start-up: exec to first document script, median of ${RUNS}: program ${figure('program', 'ms').toFixed(0)} ms,`
      + ` bare window ${figure('bare', 'ms').toFixed(0)} ms, bare window with media settings ${figure('media', 'ms').toFixed(0)} ms`
      + ` (program ${list('program', 'ms')}; bare ${list('bare', 'ms')}; media ${list('media', 'ms')})`,
    `start-up: paired ratios, median: program / bare ${paired('bare', 'ms').toFixed(3)}, program / media ${paired('media', 'ms').toFixed(3)}`,
    `start-up: exec to navigation start, median: program ${figure('program', 'nav').toFixed(0)} ms, bare window ${figure('bare', 'nav').toFixed(0)} ms,`
      + ` with media settings ${figure('media', 'nav').toFixed(0)} ms`,
    `start-up: peak RSS of the UI process, median of ${RUNS}: program ${figure('program', 'rss').toFixed(1)} MB,`
      + ` bare window ${figure('bare', 'rss').toFixed(1)} MB, with media settings ${figure('media', 'rss').toFixed(1)} MB`
      + ` (paired: program / media ${paired('media', 'rss').toFixed(3)})`,
    `start-up: the page extension, paired medians of with / without: exec to first script ${paired('noext', 'ms').toFixed(3)},`
      + ` UI process RSS ${paired('noext', 'rss').toFixed(3)}, web process RSS ${paired('noext', 'web').toFixed(3)}`,
  ];
  for (const line of lines) {
    console.log(line);
    t.diagnostic(line);
  }
  if (process.env.OVRIN_BENCH_RESULTS) {
    appendFileSync(process.env.OVRIN_BENCH_RESULTS, [
      `figure startup_program_ms ${figure('program', 'ms')}`,
      `figure startup_bare_ms ${figure('bare', 'ms')}`,
      `figure startup_program_rss_mb ${figure('program', 'rss')}`,
      `figure startup_bare_rss_mb ${figure('bare', 'rss')}`,
      `figure startup_media_ms ${figure('media', 'ms')}`,
      `figure startup_media_rss_mb ${figure('media', 'rss')}`,
      `figure startup_program_nav_ms ${figure('program', 'nav')}`,
      `figure startup_media_nav_ms ${figure('media', 'nav')}`,
      `figure startup_paired_media_ratio ${paired('media', 'ms')}`,
      `figure startup_paired_media_rss_ratio ${paired('media', 'rss')}`,
      `figure startup_paired_extension_ratio ${paired('noext', 'ms')}`,
      `figure startup_paired_extension_rss_ratio ${paired('noext', 'rss')}`,
      `figure startup_paired_extension_web_rss_ratio ${paired('noext', 'web')}`,
    ].join('\n') + '\n');
  }
});
