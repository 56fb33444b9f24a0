// A child process whose output the test reads as it comes: wait for a line, read what it
// wrote, wait for its exit. Every wait is bounded.
import { spawn } from 'node:child_process';
import { createWriteStream } from 'node:fs';

export class Child {
  // `logPrefix`: the path prefix of the files that keep its output (".stdout", ".stderr").
  constructor(name, command, args, { env, cwd, logPrefix } = {}) {
    this.name = name;
    this.stdout = '';
    this.stderr = '';
    this.exit = null; // {code, signal} once it has ended
    this._waiters = new Set();
    this.proc = spawn(command, args, { env, cwd, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
    this.pid = this.proc.pid;
    const logs = logPrefix
      ? { stdout: createWriteStream(`${logPrefix}.stdout`), stderr: createWriteStream(`${logPrefix}.stderr`) }
      : null;
    for (const stream of ['stdout', 'stderr']) {
      this.proc[stream].setEncoding('utf8');
      this.proc[stream].on('data', (text) => {
        this[stream] += text;
        logs?.[stream].write(text);
        this._notify();
      });
    }
    this.exited = new Promise((resolve) => {
      let spawnError = null;
      this.proc.on('error', (err) => {
        spawnError = err;
        this.stderr += `\n[${name}] could not start: ${err.message}\n`;
      });
      this.proc.on('close', (code, signal) => {
        logs?.stdout.end();
        logs?.stderr.end();
        this.exit = { code: spawnError ? null : code, signal, error: spawnError };
        this._notify();
        resolve(this.exit);
      });
    });
  }

  get running() {
    return this.exit === null;
  }

  _notify() {
    for (const w of this._waiters) w();
  }

  // Resolves with the first truthy `probe()`, checked at every output and at the exit.
  until(probe, { timeout = 15000, what = 'a condition' } = {}) {
    return new Promise((resolve, reject) => {
      const done = (fn, value) => {
        clearTimeout(timer);
        this._waiters.delete(check);
        fn(value);
      };
      const check = () => {
        const value = probe();
        if (value) done(resolve, value);
        else if (this.exit) done(reject, this._error(`${what}, but it ended (${describeExit(this.exit)})`));
      };
      const timer = setTimeout(() => done(reject, this._error(`timed out after ${timeout} ms waiting for ${what}`)), timeout);
      this._waiters.add(check);
      check();
    });
  }

  // Waits for a line of standard error (or `stream`) that matches `pattern` (RegExp or text);
  // gives the match.
  waitOutput(pattern, { stream = 'stderr', timeout = 15000 } = {}) {
    const re = typeof pattern === 'string' ? new RegExp(escapeRegExp(pattern)) : pattern;
    return this.until(() => re.exec(this[stream]), { timeout, what: `${stream} to match ${re}` });
  }

  lines(stream = 'stderr') {
    return this[stream].split('\n').filter((l) => l !== '');
  }

  // Waits for the end; the process is killed after `timeout` ms and the wait fails.
  async waitExit({ timeout = 15000 } = {}) {
    let timer;
    const expired = new Promise((resolve) => { timer = setTimeout(() => resolve(null), timeout); });
    const exit = await Promise.race([this.exited, expired]);
    clearTimeout(timer);
    if (exit) return exit;
    await this.kill();
    throw this._error(`did not end within ${timeout} ms`);
  }

  // Ends the whole process group (the process and what it started outside the sandbox's
  // other processes); waits until it is gone.
  async kill(signal = 'SIGKILL') {
    if (!this.running) return this.exit;
    try {
      process.kill(-this.pid, signal);
    } catch {
      // already gone
    }
    return this.exited;
  }

  _error(message) {
    const tail = (text) => text.split('\n').slice(-25).join('\n');
    return new Error(`${this.name}: ${message}\n--- stdout (tail)\n${tail(this.stdout)}\n--- stderr (tail)\n${tail(this.stderr)}`);
  }
}

export function describeExit(exit) {
  if (!exit) return 'still running';
  if (exit.error) return `could not start: ${exit.error.message}`;
  return exit.signal ? `signal ${exit.signal}` : `status ${exit.code}`;
}

export const escapeRegExp = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// Runs a command to its end and gives {code, stdout, stderr}; bounded by `timeout`.
export async function run(command, args, { env, cwd, timeout = 15000, name = command } = {}) {
  const child = new Child(name, command, args, { env, cwd });
  const exit = await child.waitExit({ timeout });
  return { code: exit.code, signal: exit.signal, stdout: child.stdout, stderr: child.stderr };
}
