// Reads the logs that bench/run left in one folder and prints the table of figures: name,
// figure, reference, ratio, target, met. A figure that could not be measured gets its reason.
//   node bench/report.mjs <build>/bench-results
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

const dir = process.argv[2];
const read = (name) => (existsSync(join(dir, name)) ? readFileSync(join(dir, name), 'utf8') : '');
const status = (name) => Number(read(`${name}.status`).trim() || 1);
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

// Why `name` gave nothing: the end-to-end world's own reason, or the tail of its log.
function reason(name) {
  const log = read(`${name}.log`);
  const skipped = /e2e: skipped: (.*)/.exec(log);
  if (skipped) return skipped[1];
  const last = log.trim().split('\n').filter(Boolean).slice(-1)[0] ?? 'no output';
  return `${status(name) === 0 ? 'no figure in its output' : `failed (status ${status(name)})`}: ${last.slice(0, 120)}`;
}

function gbench(name) {
  try {
    return Object.fromEntries(JSON.parse(read(`${name}.log`)).benchmarks.map((b) => [b.name, b]));
  } catch {
    return null;
  }
}
const perItemUs = (b) => (b ? 1e6 / b.items_per_second : null);
const figures = (name) => Object.fromEntries([...read(name).matchAll(/^figure (\S+) (\S+)$/gm)].map((m) => [m[1], Number(m[2])]));

const rows = [];
// lower: figure/reference at most `target`; higher: at least.
function row(name, source, figure, reference, { unit, target = 1, higher = false, refUnit = unit }) {
  if (figure == null || reference == null || Number.isNaN(figure) || Number.isNaN(reference)) {
    rows.push({ name, missing: reason(source) });
    return;
  }
  const ratio = figure / reference;
  rows.push({
    name,
    figure: `${fmt(figure)} ${unit}`,
    reference: `${fmt(reference)} ${refUnit}`,
    ratio: ratio.toFixed(2),
    // No target: the figure is shown for comparison only.
    target: target == null ? '-' : `${higher ? '>=' : '<='} ${target}`,
    met: target == null ? '-' : (higher ? ratio >= target : ratio <= target) ? 'yes' : 'NO',
  });
}
const fmt = (x) => (x >= 100 ? x.toFixed(0) : x >= 10 ? x.toFixed(1) : x.toFixed(2));

// Start-up, beside the bare window and beside the same window with the program's WebRTC and
// media-stream settings.
const start = figures('startup.figures');
row('start-up: exec to first document script', 'startup', start.startup_program_ms, start.startup_bare_ms, { unit: 'ms', target: 1.1 });
row('  beside the window with media settings', 'startup', start.startup_program_ms, start.startup_media_ms, { unit: 'ms', target: 1.05 });
row('  the same, paired by round (median ratio)', 'startup', start.startup_paired_media_ratio, 1, { unit: 'x', target: 1.05 });
row('  exec to navigation start, beside it', 'startup', start.startup_program_nav_ms, start.startup_media_nav_ms, { unit: 'ms', target: null });
row('start-up: peak RSS of the UI process', 'startup', start.startup_program_rss_mb, start.startup_bare_rss_mb, { unit: 'MB', target: 1.1 });
row('  beside the window with media settings', 'startup', start.startup_program_rss_mb, start.startup_media_rss_mb, { unit: 'MB', target: 1.05 });
row('  the same, paired by round (median ratio)', 'startup', start.startup_paired_media_rss_ratio, 1, { unit: 'x', target: 1.05 });
// Loading the page extension: with it beside without it, paired by round; within noise.
row('start-up with the page extension vs without (paired)', 'startup', start.startup_paired_extension_ratio, 1, { unit: 'x', target: 1.05 });
row('  peak RSS of the UI process (paired)', 'startup', start.startup_paired_extension_rss_ratio, 1, { unit: 'x', target: 1.05 });
row('  peak RSS of the web processes (paired)', 'startup', start.startup_paired_extension_web_rss_ratio, 1, { unit: 'x', target: 1.05 });

// The start hand-off's own work beside its two calls.
const handoff = figures('start_handoff.log');
row('start hand-off: own work vs its two calls', 'start_handoff', handoff.handoff_own_ms, handoff.handoff_calls_ms, { unit: 'ms', target: 0.2 });
row('  the same, the secret store left out', 'start_handoff', handoff.handoff_own_rest_ms, handoff.handoff_calls_ms, { unit: 'ms', target: 0.2 });

// The command round trip (over the page extension, and over the custom scheme alone for
// comparison), each figure beside the bare message handlers of the same page and run.
for (const [source, label] of [['shell_roundtrip', 'command round trip'], ['shell_roundtrip_scheme', '  custom scheme alone']]) {
  const trip = read(`${source}.log`);
  const p50 = (name) => {
    const m = new RegExp(`^${name}\\s+p50\\s+([\\d.]+) us`, 'm').exec(trip);
    return m ? Number(m[1]) : NaN;
  };
  const main = source === 'shell_roundtrip';
  const target = (t) => (main ? t : null);
  row(`${label}: small, p50`, source, p50('shell channel, small command'), p50('bare message handler, small call'), { unit: 'us', target: target(1.1) });
  const mib = p50('shell channel, 1 MiB string argument') / 1000;
  row(`${label}: 1 MiB string vs a bare handler reading it`, source, mib, p50('bare handler reading it, 1 MiB string') / 1000, { unit: 'ms', target: target(1.0) });
  if (main) row('  the same vs a bare handler ignoring it', source, mib, p50('bare message handler, 1 MiB string') / 1000, { unit: 'ms', target: null });
  row(`${label}: 1 MiB bytes vs a bare 1 MiB string`, source, p50('shell channel, 1 MiB bytes') / 1000, p50('bare handler, 1 MiB string \\(same run\\)') / 1000, { unit: 'ms', target: target(0.3) });
}

// The access check per request.
const access = gbench('access_check');
row('access check: panel page request', 'access_check', perItemUs(access?.['BM_AccessCheck/panel_page']), 1, { unit: 'us' });
const slowest = access ? Math.max(...Object.values(access).map(perItemUs)) : null;
row('access check: slowest kind of request', 'access_check', slowest, 1, { unit: 'us' });

// The update transfer and its base64 reader.
const transfer = /update transfer: \d+ chunks of 1 MiB, ([\d, ]+) MB\/s/.exec(read('update_transfer.log'));
row('update transfer: 64 MiB in 1 MiB chunks', 'update_transfer', transfer ? median(transfer[1].split(',').map(Number)) : null, 100, { unit: 'MB/s', higher: true });
const base64 = gbench('base64');
const rate = (b) => (b ? b.bytes_per_second / 1e6 : null);
row('base64 reader: 1 MiB chunk, one line', 'base64', rate(base64?.['BM_Base64OneLine/1048576']), 1000, { unit: 'MB/s', higher: true });
row('base64 reader: 1 MiB, 76-symbol lines', 'base64', rate(base64?.['BM_Base64Lines76/1048576']), 1000, { unit: 'MB/s', higher: true });

// The request body reader on an update chunk, beside the byte-wise reader in the same run.
const body = gbench('request_body');
const gbps = (b) => (b ? b.bytes_per_second / 1e9 : null);
row('request body reader: 1.4 MB base64 chunk', 'request_body', gbps(body?.['BM_RequestBody/real_time']), 2, { unit: 'GB/s', higher: true });
row('  beside the byte-wise reader alone', 'request_body', gbps(body?.['BM_RequestBody/real_time']), gbps(body?.['BM_RequestBodyBytewise/real_time']), { unit: 'GB/s', target: null });

// The URL parser on typical page addresses.
const url = gbench('url');
row('URL parser: typical address', 'url', perItemUs(url?.BM_ParseTypical), 2, { unit: 'us' });

const head = ['benchmark', 'figure', 'reference', 'ratio', 'target', 'met'];
const cells = rows.map((r) => (r.missing ? [r.name, `not measured: ${r.missing}`] : [r.name, r.figure, r.reference, r.ratio, r.target, r.met]));
const widths = head.map((h, i) => Math.max(h.length, ...cells.filter((c) => i === 0 || c.length > 2).map((c) => String(c[i]).length)));
const line = (c) => (c.length === 2 ? `${c[0].padEnd(widths[0])}  ${c[1]}` : c.map((x, i) => String(x).padEnd(widths[i])).join('  ')).trimEnd();
console.log(line(head));
console.log(widths.map((w) => '-'.repeat(w)).join('  '));
for (const c of cells) console.log(line(c));
