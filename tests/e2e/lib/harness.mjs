// One end-to-end test = one Session: a fresh folder (HOME, XDG folders, TMPDIR, the shared
// sign-in's default folder), a fake platform of its own on its own loopback address, and a
// desktop of its own (X server, window manager, session bus, Secret Service) in namespaces
// that end with the test. Everything the session starts is ended when the test ends.
import { test } from 'node:test';
import { cpSync, existsSync, lstatSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { FakePlatform, HOSTS } from '../fake-platform/server.mjs';
import { Desktop, rgb } from './desktop.mjs';
import { Sandbox } from './sandbox.mjs';

const ENV = process.env;
export const PROGRAM = ENV.OVRIN_E2E_PROGRAM ?? '';
export const BARE_WINDOW = ENV.OVRIN_E2E_BARE_WINDOW ?? '';
const FAKES_BIN = fileURLToPath(new URL('../fakes/bin', import.meta.url));
// The machine's programs without the desktop programs that the fakes stand in for (see
// namespace.sh): a PATH of only this finds spd-say and xdg-open absent.
export const SYSTEM_PATH = ENV.OVRIN_E2E_SYSTEM_PATH ?? '';

// Why e2e tests cannot run here, or null.
function harnessSkipReason() {
  if (ENV.OVRIN_E2E_SKIP) return ENV.OVRIN_E2E_SKIP;
  if (!ENV.OVRIN_E2E_ROOT) return 'not inside the end-to-end world: run tests/e2e/run';
  return null;
}

// e2eTest(name, [options], async (session, t) => ...)
// options: needs: ['program'] skips the test (with the reason) when the program is not built,
//          an absolute path when that program of the machine is not installed;
//          timeout: ms for the whole test (default 90 s).
export function e2eTest(name, options, fn) {
  if (typeof options === 'function') [fn, options] = [options, {}];
  let skip = harnessSkipReason();
  const needs = options.needs ?? [];
  if (!skip && needs.includes('program') && !existsSync(PROGRAM)) skip = `the program is not built: ${PROGRAM || '(no path)'}`;
  if (!skip && needs.includes('bare_window') && !existsSync(BARE_WINDOW)) skip = `bare_window is not built: ${BARE_WINDOW || '(no path)'}`;
  for (const path of needs.filter((n) => n.startsWith('/'))) {
    if (!skip && !existsSync(path)) skip = `${path} is not installed (scripts/setup installs it)`;
  }
  return test(name, { skip: skip ?? false, timeout: options.timeout ?? 90000 }, async (t) => {
    const session = await Session.open(name);
    // A test that times out is abandoned by the runner: end what it started at once.
    t.signal.addEventListener('abort', () => session.close({ failed: true }), { once: true });
    let failed = false;
    try {
      await fn(session, t);
    } catch (err) {
      failed = true;
      session.diagnose(t);
      throw err;
    } finally {
      await session.close({ failed });
    }
  });
}

const slug = (name) => name.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-|-$/g, '').slice(0, 40) || 'test';

// Listens on the first free 127.0.0.N:443, so that parallel tests each have their own platform.
async function listenOnFreeAddress(platform) {
  const start = 10 + (process.pid % 200);
  for (let i = 0; i < 240; i++) {
    const host = `127.0.0.${10 + ((start - 10 + i) % 240)}`;
    try {
      return await platform.listen({ host, port: 443 });
    } catch (err) {
      if (err.code !== 'EADDRINUSE') throw err;
    }
  }
  throw new Error('no free loopback address for the fake platform');
}

export class Session {
  // options: display (use this display, no X server of the session's own), demo (the
  // platform serves the demo page as the panel page).
  static async open(name, options = {}) {
    const tests = join(ENV.OVRIN_E2E_ROOT, 'tests');
    mkdirSync(tests, { recursive: true });
    const s = new Session(name, mkdtempSync(join(tests, `${slug(name)}-`)), options);
    try {
      await s._start();
    } catch (err) {
      await s.close({ failed: true });
      throw err;
    }
    return s;
  }

  constructor(name, dir, options = {}) {
    this.options = options;
    this.name = name;
    this.dir = dir;
    this.children = [];
    for (const sub of ['home', 'tmp', 'logs', 'fakes', 'screens']) mkdirSync(join(dir, sub));
    mkdirSync(join(dir, 'run'), { mode: 0o700 });
  }

  async _start() {
    this.platform = new FakePlatform({ cert: ENV.OVRIN_E2E_CERT, key: ENV.OVRIN_E2E_KEY, demo: this.options.demo });
    await listenOnFreeAddress(this.platform);
    this.address = this.platform.address;
    const hostsFile = this.path('hosts');
    writeFileSync(hostsFile, `127.0.0.1 localhost\n${this.address} ${Object.values(HOSTS).join(' ')}\n`);
    this.sandbox = await Sandbox.start({ dir: this.dir, hostsFile, display: this.options.display });
    this.desktop = new Desktop(this.sandbox.display);
    this.display = this.sandbox.display;
  }

  path(...parts) {
    return join(this.dir, ...parts);
  }

  // The environment of everything the test starts: its own folders, display and bus, the
  // fake programs first on PATH. `overrides` adds or (with undefined or null) removes names.
  env(overrides = {}) {
    const home = this.path('home');
    const env = {
      PATH: `${FAKES_BIN}:${SYSTEM_PATH}`,
      ...(ENV.XAUTHORITY && this.options.display ? { XAUTHORITY: ENV.XAUTHORITY } : {}),
      HOME: home,
      USER: ENV.USER ?? 'root',
      XDG_RUNTIME_DIR: this.path('run'),
      XDG_CONFIG_HOME: join(home, '.config'),
      XDG_DATA_HOME: join(home, '.local/share'),
      XDG_CACHE_HOME: join(home, '.cache'),
      XDG_STATE_HOME: join(home, '.local/state'),
      TMPDIR: this.path('tmp'),
      DISPLAY: this.display,
      DBUS_SESSION_BUS_ADDRESS: this.sandbox.bus,
      GDK_BACKEND: 'x11',
      NO_AT_BRIDGE: '1',
      OVRIN_E2E_FAKES_DIR: this.path('fakes'),
      // The runner's second pass of the channel suites turns the page extension off.
      ...(ENV.OVRIN_PAGE_EXTENSION ? { OVRIN_PAGE_EXTENSION: ENV.OVRIN_PAGE_EXTENSION } : {}),
    };
    for (const [k, v] of Object.entries(overrides)) {
      if (v === undefined || v === null) delete env[k];
      else env[k] = String(v);
    }
    return env;
  }

  // Starts a command inside the test's desktop; gives a Child (see process.mjs).
  spawn(name, command, args = [], { env } = {}) {
    const child = this.sandbox.spawn(name, command, args, {
      env: this.env(env),
      cwd: this.dir,
      logPrefix: this.path('logs', `${this.children.length}-${slug(name)}`),
    });
    this.children.push(child);
    return child;
  }

  // Runs a command inside the test's desktop to its end: {code, stdout, stderr}.
  run(command, args = [], { env, timeout } = {}) {
    return this.sandbox.run(command, args, { env: this.env(env), cwd: this.dir, timeout });
  }

  // The program under test, with `args` after its name.
  launch(args = [], { env, name = 'ovrin-orbit-pad' } = {}) {
    return this.spawn(name, PROGRAM, args, { env });
  }

  // The harness's own bare WebKitGTK window on `uri`.
  launchBare(uri, { title, env } = {}) {
    return this.spawn('bare_window', BARE_WINDOW, title ? [uri, title] : [uri], { env });
  }

  // --- the desktop
  windows() { return this.desktop.windows(); }
  waitWindow(predicate, opts) { return this.desktop.waitWindow(predicate, opts); }
  closeWindow(id) { return this.desktop.close(id); }
  // Saves screens/<name>.png of the screen or of one window; gives its path.
  screenshot(name, { window } = {}) {
    return this.desktop.screenshot(this.path('screens', `${slug(name)}.png`), { window });
  }

  // Waits until the middle of the window shows `hex` (e.g. the panel page's colour); keeps
  // the last screenshot as screens/<name>.png.
  waitColor(windowId, hex, { name = 'color', rect, timeout } = {}) {
    return this.desktop.waitColor(windowId, rgb(hex), { rect, timeout, file: this.path('screens', `${slug(name)}.png`) });
  }

  // --- the fake programs (spd-say, xdg-open)
  fakeCalls(name) {
    const file = this.path('fakes', `${name}.jsonl`);
    if (!existsSync(file)) return [];
    return readFileSync(file, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l));
  }
  failFake(name, status = 1) {
    writeFileSync(this.path('fakes', `${name}.fail`), String(status));
  }
  unfailFake(name) {
    rmSync(this.path('fakes', `${name}.fail`), { force: true });
  }
  // The fake runs the real `program` in its stead; its calls then also say `status`, `stdout` and `stderr`.
  passFake(name, program) {
    writeFileSync(this.path('fakes', `${name}.real`), program);
  }

  // --- the Secret Service of this test, through secret-tool
  get secret() {
    const flat = (attrs) => Object.entries(attrs).flat();
    return {
      lookup: async (attrs) => {
        const r = await this.run('secret-tool', ['lookup', ...flat(attrs)]);
        return r.code === 0 ? r.stdout : null;
      },
      store: async (attrs, secret, label = 'e2e') => {
        const script = 'secret=$1 label=$2; shift 2; printf %s "$secret" | secret-tool store --label="$label" "$@"';
        const r = await this.run('sh', ['-c', script, 'sh', secret, label, ...flat(attrs)]);
        if (r.code !== 0) throw new Error(`secret-tool store: ${r.stderr}`);
      },
      clear: async (attrs) => {
        await this.run('secret-tool', ['clear', ...flat(attrs)]);
      },
    };
  }

  // Notes for a failed test: the tail of every program's output, the requests, the windows.
  diagnose(t) {
    for (const c of this.children) {
      const tail = (text) => text.split('\n').slice(-15).join('\n    ');
      t.diagnostic(`${c.name} (${c.exit ? JSON.stringify(c.exit) : 'running'})\n  stderr:\n    ${tail(c.stderr)}\n  stdout:\n    ${tail(c.stdout)}`);
    }
    const requests = this.platform?.requests ?? [];
    t.diagnostic(`requests: ${requests.map((r) => `${r.method} ${r.host}${r.path}`).join(', ') || 'none'}`);
    t.diagnostic(`reports: ${(this.platform?.reports ?? []).map((r) => r.name).join(', ') || 'none'}`);
  }

  async close({ failed = false } = {}) {
    if (this._closing) return this._closing;
    this._closing = this._close(failed);
    return this._closing;
  }

  async _close(failed) {
    // The sandbox first: everything in it dies at once and nsenter reaps what it started.
    await this.sandbox?.close();
    await Promise.all(this.children.map((c) => c.kill()));
    await this.platform?.close();
    if (failed && ENV.OVRIN_E2E_ARTIFACTS) {
      try {
        // Sockets (the bus, the keyring) cannot be copied, and are of no use afterwards.
        const plain = (src) => { const st = lstatSync(src); return st.isDirectory() || st.isFile(); };
        cpSync(this.dir, join(ENV.OVRIN_E2E_ARTIFACTS, `${slug(this.name)}-${process.pid}`), { recursive: true, filter: plain });
      } catch {
        // artifacts are a help, never a failure
      }
    }
    rmSync(this.dir, { recursive: true, force: true });
  }
}
