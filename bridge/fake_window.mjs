// A small fake page for the bridge script's tests: window, location, document, session storage,
// message events and the shell's page API, with the script run in a node:vm context.
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

export const MAKER_DOMAIN = 'ovrin.example';
export const PANEL = 'https://play.ovrin.example/app/orbit-pad?standalone=1&sv=1.0.0.3';

const scriptPath = new URL('./desktop_bridge.js', import.meta.url);
const script = new vm.Script(
  readFileSync(scriptPath, 'utf8').replaceAll('@OVRIN_MAKER_DOMAIN@', MAKER_DOMAIN),
  { filename: 'desktop_bridge.js' },
);

// Session storage of one window's browsing session; `fail` makes a method throw.
export class FakeStorage {
  constructor(entries = {}) {
    this.map = new Map(Object.entries(entries));
    this.fail = new Set();
  }
  getItem(key) {
    if (this.fail.has('getItem')) throw new Error('SecurityError');
    return this.map.has(key) ? this.map.get(key) : null;
  }
  setItem(key, value) {
    if (this.fail.has('setItem')) throw new Error('QuotaExceededError');
    this.map.set(key, String(value));
  }
}

// A promise settled from outside, for a probe that is still waiting.
export function deferred() {
  let resolve, reject;
  const promise = new Promise((res, rej) => { resolve = res; reject = rej; });
  return { promise, resolve, reject };
}

const asJson = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));

// Lets every pending promise reaction and queued message run.
export const settle = () => new Promise((resolve) => setImmediate(resolve));

// Opens one document. Options:
//   href, referrer (text, or a function that throws), panelUrl (undefined: no prefix),
//   shell: { [command]: (args) => answer } (null: no page API object),
//   storage: a FakeStorage, or 'unusable' for a sessionStorage getter that throws,
//   frame: true for a document inside a frame, origin: the document's own origin,
//   now: the clock in ms, a function or a number; failNavigation: location.replace throws.
export function openDocument(options = {}) {
  const href = options.href ?? PANEL;
  const calls = [];
  const replaced = [];
  const posted = [];
  const listeners = [];

  const win = {
    URL,
    URLSearchParams,
    Date: { now: () => (typeof options.now === 'function' ? options.now() : options.now ?? 0) },
    location: {
      href,
      origin: new URL(href).origin,
      replace(address) {
        if (options.failNavigation) throw new Error('navigation blocked');
        replaced.push(String(address));
      },
    },
    document: {},
    addEventListener(type, listener) { listeners.push({ type, listener }); },
    postMessage(data, targetOrigin) {
      posted.push({ data: asJson(data), targetOrigin, to: 'window' });
      // Delivered later, as a real window does, back to this window's own listeners.
      setImmediate(() => dispatch({ data, origin: win.origin, source: win }));
    },
  };
  win.window = win;
  win.self = win;
  win.top = options.frame ? {} : win;
  win.origin = options.origin ?? win.location.origin;
  Object.defineProperty(win.document, 'referrer', {
    get: typeof options.referrer === 'function' ? options.referrer : () => options.referrer ?? '',
  });
  if (options.storage === 'unusable') {
    Object.defineProperty(win, 'sessionStorage', { get() { throw new Error('SecurityError'); } });
  } else {
    win.sessionStorage = options.storage ?? new FakeStorage();
  }
  if (options.panelUrl !== undefined) win.__OV_PANEL_URL = options.panelUrl;
  if (options.shell !== null) installShell(win, options.shell ?? {}, calls);

  // A message event; records whether a listener tried to stop or hide it.
  function dispatch({ data, origin = win.origin, source = null }) {
    const event = {
      data, origin, source,
      stopped: false,
      stopPropagation() { this.stopped = true; },
      stopImmediatePropagation() { this.stopped = true; },
      preventDefault() { this.stopped = true; },
    };
    for (const { type, listener } of listeners) if (type === 'message') listener(event);
    return event;
  }

  const context = vm.createContext(win);
  const run = () => script.runInContext(context);
  run();
  return { win, calls, replaced, posted, listeners, dispatch, run };
}

// The shell's page API: core.invoke answers from `handlers`; a missing handler rejects as a
// refused call does.
export function installShell(win, handlers, calls) {
  win.__OVRIN_SHELL__ = {
    core: {
      invoke(cmd, args) {
        // Recorded as the shell receives them: JSON, and objects of this realm.
        calls.push({ cmd, args: asJson(args) });
        const handler = handlers[cmd];
        if (!handler) return Promise.reject(`Command ${cmd} not allowed by ACL`);
        return handler(args);
      },
    },
  };
}
