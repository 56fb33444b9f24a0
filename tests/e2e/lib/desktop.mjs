// What a person sees on a test's display: its top-level windows (title, size, state),
// closing one as the window manager's close button does, and screenshots.
import { run } from './process.mjs';

export class Desktop {
  constructor(display) {
    this.display = display;
    // A UTF-8 locale, so that xprop writes titles as they are.
    this.env = { PATH: process.env.PATH, DISPLAY: display, LANG: 'C.UTF-8' };
  }

  async _x(command, args, { timeout = 10000, check = true } = {}) {
    const r = await run(command, args, { env: this.env, timeout });
    if (check && r.code !== 0) throw new Error(`${command} ${args.join(' ')}: status ${r.code}: ${r.stderr.trim()}`);
    return r;
  }

  // The top-level windows that the window manager manages, with what xprop and xwininfo
  // say of them: {id, title, wmClass, pid, state: [..], maximized, fullscreen, hidden,
  // x, y, width, height (the client area), frame: {left, right, top, bottom}}.
  async windows() {
    const root = await this._x('xprop', ['-root', '_NET_CLIENT_LIST']);
    const ids = root.stdout.match(/0x[0-9a-f]+/gi) ?? [];
    const windows = [];
    for (const id of ids) {
      const w = await this.describe(id).catch(() => null); // it may have gone meanwhile
      if (w) windows.push(w);
    }
    return windows;
  }

  async describe(id) {
    const props = await this._x('xprop', ['-id', id, '_NET_WM_NAME', 'WM_NAME', 'WM_CLASS', '_NET_WM_PID',
      '_NET_WM_STATE', '_NET_FRAME_EXTENTS', 'WM_NORMAL_HINTS']);
    const info = await this._x('xwininfo', ['-id', id]);
    const prop = (name) => {
      const m = new RegExp(`^${name}\\([^)]*\\)[ \\t]*=[ \\t]*(.*)$`, 'm').exec(props.stdout);
      return m ? m[1] : null;
    };
    const text = (value) => (value == null ? null : xpropString(value));
    const num = (label) => Number(new RegExp(`${label}:\\s*(-?\\d+)`).exec(info.stdout)?.[1]);
    const state = (prop('_NET_WM_STATE') ?? '').split(/,\s*/).filter(Boolean);
    const extents = (prop('_NET_FRAME_EXTENTS') ?? '').split(/,\s*/).map(Number);
    const minSize = /minimum size:\s*(\d+) by (\d+)/.exec(props.stdout);
    return {
      id,
      title: text(prop('_NET_WM_NAME')) ?? text(prop('WM_NAME')),
      wmClass: (prop('WM_CLASS') ?? '').split(/,\s*/).map(text),
      pid: Number(prop('_NET_WM_PID')) || null,
      state,
      maximized: state.includes('_NET_WM_STATE_MAXIMIZED_VERT') && state.includes('_NET_WM_STATE_MAXIMIZED_HORZ'),
      fullscreen: state.includes('_NET_WM_STATE_FULLSCREEN'),
      hidden: state.includes('_NET_WM_STATE_HIDDEN'),
      x: num('Absolute upper-left X'),
      y: num('Absolute upper-left Y'),
      width: num('Width'),
      height: num('Height'),
      mapped: /Map State:\s*IsViewable/.test(info.stdout),
      frame: extents.length === 4 ? { left: extents[0], right: extents[1], top: extents[2], bottom: extents[3] } : null,
      minSize: minSize ? { width: Number(minSize[1]), height: Number(minSize[2]) } : null,
    };
  }

  // Polls the window list until `predicate(window)` holds for one; gives that window.
  // `predicate` may be a title (text or RegExp).
  async waitWindow(predicate, { timeout = 15000, what } = {}) {
    const test = typeof predicate === 'function'
      ? predicate
      : (w) => (predicate instanceof RegExp ? predicate.test(w.title ?? '') : w.title === predicate);
    const end = Date.now() + timeout;
    let last = [];
    for (;;) {
      last = await this.windows();
      const found = last.find((w) => w.mapped && test(w));
      if (found) return found;
      if (Date.now() > end) {
        const seen = last.map((w) => `${w.id} "${w.title}" ${w.width}x${w.height} [${w.state.join(' ')}]`);
        throw new Error(`no window ${what ?? predicate} within ${timeout} ms; windows: ${seen.join('; ') || 'none'}`);
      }
      await sleep(100);
    }
  }

  // Waits until the window's description satisfies `predicate` (a window changes state
  // some time after it was asked to); gives the last description.
  async waitState(id, predicate, { timeout = 10000, what = 'a state' } = {}) {
    const end = Date.now() + timeout;
    for (;;) {
      const w = await this.describe(id).catch(() => null);
      if (w && predicate(w)) return w;
      if (Date.now() > end) throw new Error(`window ${id} did not reach ${what} within ${timeout} ms: ${JSON.stringify(w)}`);
      await sleep(100);
    }
  }

  // Asks the window manager to close the window, as its close button does.
  async close(id) {
    await this._x('wmctrl', ['-i', '-c', id]);
  }

  // Saves a PNG of the whole screen, or of one window with `window`.
  async screenshot(file, { window } = {}) {
    await this._x('import', ['-window', window ?? 'root', file], { timeout: 20000 });
    return file;
  }

  // Screenshots window `id` until the mean colour of `rect` (default: a block in its middle)
  // is near `color`; a page paints some time after it has loaded. Gives the last colour.
  async waitColor(id, color, { rect, file, timeout = 10000 } = {}) {
    const end = Date.now() + timeout;
    for (;;) {
      const w = await this.describe(id);
      const area = rect ?? { x: Math.floor(w.width / 2) - 50, y: Math.floor(w.height / 2) - 50, width: 100, height: 100 };
      await this.screenshot(file, { window: id });
      const seen = await this.meanColor(file, area);
      if (near(seen, color)) return seen;
      if (Date.now() > end) throw new Error(`window ${id} shows ${seen} at ${JSON.stringify(area)}, not ${color}, after ${timeout} ms`);
      await sleep(200);
    }
  }

  // The mean colour of a rectangle of a PNG as [r, g, b] (0 to 255).
  async meanColor(file, { x, y, width, height }) {
    const r = await run('convert', [file, '-crop', `${width}x${height}+${x}+${y}`, '+repage',
      '-format', '%[fx:int(255*mean.r+.5)],%[fx:int(255*mean.g+.5)],%[fx:int(255*mean.b+.5)]', 'info:'],
    { env: this.env, timeout: 20000 });
    if (r.code !== 0) throw new Error(`convert: ${r.stderr}`);
    return r.stdout.trim().split(',').map(Number);
  }
}

// xprop writes a text as a C string: quoted, with \\, \" and octal escapes of bytes.
function xpropString(value) {
  const m = /^"(.*)"$/.exec(value.trim());
  if (!m) return value;
  const bytes = [];
  const body = m[1];
  for (let i = 0; i < body.length; i++) {
    const c = body[i];
    if (c !== '\\') {
      bytes.push(...Buffer.from(c, 'utf8'));
      continue;
    }
    const octal = /^[0-7]{1,3}/.exec(body.slice(i + 1));
    if (octal) {
      bytes.push(parseInt(octal[0], 8));
      i += octal[0].length;
    } else {
      const next = body[++i];
      bytes.push(...Buffer.from({ n: '\n', t: '\t' }[next] ?? next, 'utf8'));
    }
  }
  return Buffer.from(bytes).toString('utf8');
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// "#1f6f54" as [r, g, b]
export const rgb = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));

// Whether two colours are within `tolerance` on every channel.
export const near = (a, b, tolerance = 12) => a.every((v, i) => Math.abs(v - b[i]) <= tolerance);
