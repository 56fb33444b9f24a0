// The fake platform: one HTTPS server (Node's standard library only) that plays every test
// host at once, told apart by the Host header, with one certificate naming all of them.
//
// It serves the panel pages, the launcher pages, pages on other hosts, the four sign-in calls
// and the hand-off page, with replies scripted per test, and records every request. Pages run
// a scenario (a function given by the test) through the shell's page API and post their
// reports back to "/__e2e/report" on their own origin.
//
// In a test it runs inside the test's own process (`new FakePlatform(...)`); run as a program
// it serves on its own and offers the same control as JSON over plain HTTP (see `main`).
import { EventEmitter } from 'node:events';
import { readFileSync } from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import { randomBytes } from 'node:crypto';
import { fileURLToPath } from 'node:url';
import { demoPage } from './demo-page.mjs';

export const HOSTS = Object.freeze({
  platform: 'play.ovrin.example',
  sibling: 'id.ovrin.example',
  maker: 'ovrin.example',
  twoLabel: 'x.y.ovrin.example',
  foreign: 'other.example',
});

export const SIGNIN_PATHS = Object.freeze([
  '/api/sso/ticket',
  '/api/sso/client-session',
  '/api/auth/refresh',
  '/api/auth/logout',
]);

const REPORT_PATH = '/__e2e/report';
const MAX_BODY = 64 * 1024 * 1024;

const token = (prefix) => `${prefix}${randomBytes(16).toString('hex')}`;

// What the platform answers when a test has scripted nothing: a working sign-in service.
function defaultReply(path, request) {
  switch (path) {
    case '/api/sso/ticket':
      return { json: { ticket: token('tk_') } };
    case '/api/sso/client-session':
      return { json: { user: { id: 'user-1' }, token: token('at_'), refreshToken: token('rt_') } };
    case '/api/auth/refresh':
      return { json: { token: token('at_'), refreshToken: token('rt_') } };
    case '/api/auth/logout':
      return { status: 204 };
    case '/api/sso/session': {
      // The platform takes the ticket, signs the browser in and returns it to `next`, but
      // only to a path of its own origin.
      const next = request.query.next ?? '/';
      const safe = next.startsWith('/') && !next.startsWith('//') ? next : '/';
      return {
        status: 302,
        headers: { location: safe },
        cookies: [`ovrin_session=${token('s_')}; Path=/; Secure; HttpOnly; SameSite=Lax`],
      };
    }
    default:
      return null;
  }
}

const escapeHtml = (text) =>
  String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);

// JSON inside an inline <script>: nothing in it may close the element.
const scriptJson = (value) =>
  JSON.stringify(value ?? null).replace(/</g, '\\u003c').replace(/\u2028|\u2029/g, (c) =>
    c === '\u2028' ? '\\u2028' : '\\u2029');

// The page side of the harness, run by every page before its scenario. `e2e.invoke` never
// throws: it gives {ok, value} or {ok: false, error} so that scenarios can report either.
const PAGE_RUNTIME = String.raw`
const e2e = {
  report(name, value) {
    return fetch('${REPORT_PATH}', {
      method: 'POST',
      headers: { 'content-type': 'text/plain' },
      body: JSON.stringify({ name, value: value === undefined ? null : value, href: location.href }),
      keepalive: true,
    }).then(() => undefined, () => undefined);
  },
  shell() { return window.__OVRIN_SHELL__; },
  async invoke(cmd, args = {}) {
    try {
      return { ok: true, value: await window.__OVRIN_SHELL__.core.invoke(cmd, args) };
    } catch (e) {
      return { ok: false, error: typeof e === 'string' ? e : String(e && e.message || e) };
    }
  },
  listen(name, handler) { return window.__OVRIN_SHELL__.event.listen(name, handler); },
  sleep(ms) { return new Promise((r) => setTimeout(r, ms)); },
  async until(predicate, timeoutMs = 5000, stepMs = 20) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      const v = await predicate();
      if (v) return v;
      if (Date.now() > end) throw new Error('e2e.until: timed out');
      await e2e.sleep(stepMs);
    }
  },
  globals() {
    const kind = (v) => (v === undefined ? 'undefined' : v === null ? 'null' : typeof v);
    return {
      __OVRIN_SHELL__: kind(window.__OVRIN_SHELL__),
      __OVRIN_DESKTOP__: window.__OVRIN_DESKTOP__ ?? null,
      __OV_PANEL_URL: window.__OV_PANEL_URL ?? null,
      __OV_BOOT_LANG: window.__OV_BOOT_LANG ?? null,
    };
  },
};
window.e2e = e2e;
`;

function page({ title, background, body = '', scenario, where }) {
  const run = scenario
    ? `Promise.resolve().then(() => (${scenario.code})(e2e, ${scriptJson(scenario.arg)}))
        .then((v) => e2e.report('result', v),
              (err) => e2e.report('error', String(err && err.stack || err)));`
    : '';
  return `<!doctype html>
<html><head><meta charset="utf-8"><title>${escapeHtml(title)}</title>
<style>html,body{margin:0;height:100%;background:${background};color:#fff;font:18px sans-serif}
h1{margin:0;padding:24px;font-weight:600}</style></head>
<body><h1>${escapeHtml(title)}</h1>${body}
<script>${PAGE_RUNTIME}
e2e.report('loaded', { where: ${scriptJson(where)}, referrer: document.referrer, title: document.title,
  top: window === window.top, globals: e2e.globals() });
${run}
</script></body></html>`;
}

// The built-in pages: what each test host shows at a path, and its colour (so that a
// screenshot tells them apart).
function builtinPage(host, path) {
  if (host === HOSTS.platform && (path === '/' || path === '/home')) {
    return {
      title: 'Ovrin launcher',
      background: '#5b3a8c',
      body: '<p><a href="/app/orbit-pad?standalone=1&amp;sv=1.0.0.3">Orbit Pad</a> · ' +
        '<a href="/app/other-panel">Other panel</a></p>',
    };
  }
  const panel = /^\/app\/([^/]+)/.exec(path);
  if (host === HOSTS.platform && panel) {
    const name = panel[1];
    return {
      title: name === 'orbit-pad' ? 'Orbit Pad panel' : `${name} panel`,
      background: name === 'orbit-pad' ? '#1f6f54' : '#8c5a1f',
    };
  }
  if (host === HOSTS.platform && path === '/e2e/frame-parent') {
    return {
      title: 'Page with a frame',
      background: '#20407a',
      body: `<iframe id="frame" src="https://${HOSTS.sibling}/e2e/frame" width="640" height="240"></iframe>`,
    };
  }
  return { title: `${host}${path}`, background: host === HOSTS.platform ? '#3a3a3a' : '#7a2040' };
}

// A scripted reply: { status, json | body, headers, cookies, delay (ms before the head),
// bodyAfter (ms between head and body), bodyOver (ms over which the body trickles out),
// hang (never answer), reset (drop the connection unanswered) }.
function normaliseReply(spec) {
  const reply = { status: 200, headers: {}, cookies: [], delay: 0, bodyAfter: 0, bodyOver: 0, ...spec };
  if (reply.json !== undefined) {
    reply.body = JSON.stringify(reply.json);
    reply.headers = { 'content-type': 'application/json', ...reply.headers };
  }
  reply.body = reply.body === undefined ? Buffer.alloc(0) : Buffer.from(reply.body);
  return reply;
}

export class FakePlatform extends EventEmitter {
  // `cert` and `key`: PEM texts (or paths) of the one certificate for every test host.
  constructor({ cert, key, demo = false } = {}) {
    super();
    const pem = (v) => (v && !v.includes('-----BEGIN') ? readFileSync(v) : v);
    this.demo = demo;
    this.requests = [];
    this.reports = [];
    this._sticky = new Map();
    this._once = new Map();
    this._scenarios = new Map();
    this._pages = new Map();
    this._timers = new Set();
    this._server = https.createServer({ cert: pem(cert), key: pem(key) }, (req, res) =>
      this._handle(req, res).catch((err) => {
        if (!res.headersSent) res.writeHead(500, { 'content-type': 'text/plain' });
        res.end(String(err && err.stack || err));
      }));
    this._server.keepAliveTimeout = 1000;
  }

  listen({ host = '127.0.0.1', port = 443 } = {}) {
    return new Promise((resolve, reject) => {
      const onError = (err) => reject(err);
      this._server.once('error', onError);
      this._server.listen(port, host, () => {
        this._server.off('error', onError);
        this.address = host;
        this.port = this._server.address().port;
        resolve(this);
      });
    });
  }

  async close() {
    for (const t of this._timers) clearTimeout(t);
    this._timers.clear();
    this._server.closeAllConnections();
    await new Promise((resolve) => this._server.close(() => resolve()));
  }

  // Back to a fresh platform: no scripts, no records.
  reset() {
    this.requests = [];
    this.reports = [];
    this._sticky.clear();
    this._once.clear();
    this._scenarios.clear();
    this._pages.clear();
  }

  // Every request to `path` from now on gets this reply (a spec, or a function of the
  // recorded request that gives one). `null` restores the default.
  reply(path, spec) {
    if (spec == null) this._sticky.delete(path);
    else this._sticky.set(path, spec);
    return this;
  }

  // The next request to `path` gets this reply; queued replies go before the sticky one.
  replyOnce(path, spec) {
    if (!this._once.has(path)) this._once.set(path, []);
    this._once.get(path).push(spec);
    return this;
  }

  // Runs `fn(e2e, arg)` in every page at `where` ("/app/orbit-pad" on any host, or
  // "id.ovrin.example/e2e/frame"); its value is reported as "result", a throw as "error".
  // The function is sent as its source text: it must not use variables of the test.
  // `headers` go with the page's reply (e.g. a Content-Security-Policy).
  scenario(where, fn, arg, { headers } = {}) {
    const code = typeof fn === 'function' ? fn.toString() : String(fn);
    this._scenarios.set(where, { code, arg, headers });
    return this;
  }

  // Replaces a page at `where` with a scripted reply (same spec as `reply`).
  page(where, spec) {
    if (spec == null) this._pages.delete(where);
    else this._pages.set(where, spec);
    return this;
  }

  // Recorded requests, optionally only those whose path (and host) match.
  requestsTo(path, host) {
    return this.requests.filter((r) => r.path === path && (host === undefined || r.host === host));
  }

  // Resolves with the first truthy value of `probe()`, checked now and after every request
  // or report; rejects after `timeout` ms with a message naming `what`.
  until(probe, { timeout = 15000, what = 'a condition' } = {}) {
    return new Promise((resolve, reject) => {
      const check = () => {
        let value;
        try {
          value = probe();
        } catch (err) {
          done();
          reject(err);
          return;
        }
        if (value) {
          done();
          resolve(value);
        }
      };
      const timer = setTimeout(() => {
        done();
        reject(new Error(`fake platform: timed out after ${timeout} ms waiting for ${what}`));
      }, timeout);
      const done = () => {
        clearTimeout(timer);
        this.off('change', check);
      };
      this.on('change', check);
      check();
    });
  }

  // The first report called `name` (optionally also matching `filter`).
  waitReport(name, { timeout, filter = () => true } = {}) {
    return this.until(() => this.reports.find((r) => r.name === name && filter(r)), {
      timeout,
      what: `the page report "${name}"`,
    });
  }

  waitRequest(path, { timeout, filter = () => true } = {}) {
    return this.until(() => this.requests.find((r) => r.path === path && filter(r)), {
      timeout,
      what: `a request to ${path}`,
    });
  }

  _lookup(map, host, path) {
    return map.get(`${host}${path}`) ?? map.get(path);
  }

  async _handle(req, res) {
    const url = new URL(req.url, 'https://placeholder.invalid');
    const host = (req.headers.host ?? '').replace(/:\d+$/, '').toLowerCase();
    const body = await readBody(req);
    const record = {
      seq: this.requests.length + this.reports.length,
      time: Date.now(),
      method: req.method,
      host,
      path: url.pathname,
      query: Object.fromEntries(url.searchParams),
      rawQuery: url.search,
      headers: { ...req.headers },
      body: body.toString('utf8'),
    };
    try {
      record.json = record.body ? JSON.parse(record.body) : undefined;
    } catch {
      record.json = undefined;
    }

    if (url.pathname === REPORT_PATH && req.method === 'POST') {
      const report = { ...safeJson(record.body), host, time: record.time };
      this.reports.push(report);
      res.writeHead(204, { 'cache-control': 'no-store' }).end();
      this.emit('report', report);
      this.emit('change');
      return;
    }

    this.requests.push(record);
    this.emit('request', record);
    this.emit('change');

    const queued = this._once.get(url.pathname);
    let spec = queued?.length ? queued.shift() : this._lookup(this._sticky, host, url.pathname);
    if (!spec) spec = this._lookup(this._pages, host, url.pathname);
    if (typeof spec === 'function') spec = await spec(record);
    if (!spec) spec = defaultReply(url.pathname, record);
    if (!spec && req.method === 'GET') spec = this._pageReply(host, url.pathname);
    if (!spec) spec = { status: 404, body: 'not found' };
    await this._send(res, normaliseReply(spec));
  }

  _pageReply(host, path) {
    if (path === '/favicon.ico') return { status: 404 };
    if (this.demo && host === HOSTS.platform && path === '/app/orbit-pad') {
      return { headers: htmlHeaders(), body: demoPage(PAGE_RUNTIME) };
    }
    const scenario = this._lookup(this._scenarios, host, path);
    const html = page({ ...builtinPage(host, path), scenario, where: `${host}${path}` });
    return { headers: { ...htmlHeaders(), ...scenario?.headers }, body: html };
  }

  _sleep(ms) {
    if (!ms) return Promise.resolve();
    return new Promise((resolve) => {
      const t = setTimeout(() => {
        this._timers.delete(t);
        resolve();
      }, ms);
      this._timers.add(t);
    });
  }

  async _send(res, reply) {
    if (reply.reset) {
      res.socket?.destroy();
      return;
    }
    if (reply.hang) return; // the connection stays open until the client or `close` ends it
    await this._sleep(reply.delay);
    if (res.destroyed) return;
    const headers = { 'cache-control': 'no-store', ...reply.headers };
    if (reply.cookies.length) headers['set-cookie'] = reply.cookies;
    headers['content-length'] = String(reply.body.length);
    res.writeHead(reply.status, headers);
    if (!reply.bodyAfter && !reply.bodyOver) {
      res.end(reply.body);
      return;
    }
    res.flushHeaders();
    await this._sleep(reply.bodyAfter);
    const pieces = reply.bodyOver ? Math.min(Math.max(reply.body.length, 1), 10) : 1;
    const size = Math.ceil(reply.body.length / pieces);
    for (let i = 0; i < pieces && !res.destroyed; i++) {
      res.write(reply.body.subarray(i * size, (i + 1) * size));
      if (i + 1 < pieces) await this._sleep(reply.bodyOver / (pieces - 1));
    }
    if (!res.destroyed) res.end();
  }
}

const htmlHeaders = () => ({ 'content-type': 'text/html; charset=utf-8' });

function safeJson(text) {
  try {
    const v = JSON.parse(text);
    return v && typeof v === 'object' ? v : { value: v };
  } catch {
    return { name: 'malformed', value: text };
  }
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (c) => {
      size += c.length;
      if (size > MAX_BODY) {
        reject(new Error('request body too large'));
        req.destroy();
      } else {
        chunks.push(c);
      }
    });
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

// The control channel of a platform running on its own: plain HTTP, JSON in and out.
//   GET  /requests            every recorded request
//   GET  /reports             every page report
//   POST /reply     {path, spec, once}   script a reply (spec null: the default again)
//   POST /scenario  {where, code, arg}   the scenario of the pages at `where`
//   POST /page      {where, spec}        replace a page
//   POST /reset                          forget scripts and records
export function controlServer(platform) {
  return http.createServer(async (req, res) => {
    const send = (status, value) =>
      res.writeHead(status, { 'content-type': 'application/json' }).end(JSON.stringify(value ?? null));
    try {
      const body = safeJson((await readBody(req)).toString('utf8') || 'null');
      const route = `${req.method} ${new URL(req.url, 'http://control').pathname}`;
      switch (route) {
        case 'GET /requests': return send(200, platform.requests);
        case 'GET /reports': return send(200, platform.reports);
        case 'POST /reply':
          if (body.once) platform.replyOnce(body.path, body.spec);
          else platform.reply(body.path, body.spec);
          return send(200, true);
        case 'POST /scenario': platform.scenario(body.where, body.code, body.arg); return send(200, true);
        case 'POST /page': platform.page(body.where, body.spec); return send(200, true);
        case 'POST /reset': platform.reset(); return send(200, true);
        default: return send(404, { error: `no such control: ${route}` });
      }
    } catch (err) {
      return send(500, { error: String(err && err.message || err) });
    }
  });
}

// node server.mjs --cert PEM --key PEM [--address 127.0.0.1] [--port 443]
//                 [--control 127.0.0.1:8080] [--demo]
// Prints one line "ready <address>:<port> control <address>:<port>" once both listen.
async function main(argv) {
  const opts = { address: '127.0.0.1', port: '443', control: '127.0.0.1:8080' };
  for (let i = 0; i < argv.length; i++) {
    const flag = argv[i].replace(/^--/, '');
    if (flag === 'demo') opts.demo = true;
    else opts[flag] = argv[++i];
  }
  if (!opts.cert || !opts.key) {
    process.stderr.write('usage: server.mjs --cert PEM --key PEM [--address A] [--port P] [--control A:P] [--demo]\n');
    process.exit(2);
  }
  const platform = new FakePlatform({ cert: opts.cert, key: opts.key, demo: opts.demo });
  await platform.listen({ host: opts.address, port: Number(opts.port) });
  const [chost, cport] = opts.control.split(':');
  const control = controlServer(platform);
  await new Promise((resolve) => control.listen(Number(cport), chost, resolve));
  platform.on('request', (r) => process.stderr.write(`${r.method} https://${r.host}${r.path}${r.rawQuery}\n`));
  process.stdout.write(`ready ${opts.address}:${platform.port} control ${chost}:${control.address().port}\n`);
  const stop = () => {
    control.close();
    platform.close().then(() => process.exit(0));
  };
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  main(process.argv.slice(2)).catch((err) => {
    process.stderr.write(`fake platform: ${err && err.stack || err}\n`);
    process.exit(1);
  });
}
