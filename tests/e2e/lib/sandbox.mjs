// The desktop of one test in pid and mount namespaces of its own (sandbox.sh): its hosts
// file, X server and window manager, session bus and Secret Service. Commands run inside it
// through nsenter; closing the sandbox ends every process in it, whatever they started.
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { Child, run } from './process.mjs';

const SCRIPT = fileURLToPath(new URL('./sandbox.sh', import.meta.url));

export class Sandbox {
  // `display`: a display to use instead of a new X server of the sandbox's own.
  static async start({ dir, hostsFile, display, timeout = 20000 }) {
    const proc = spawn(
      'unshare',
      ['--mount', '--pid', '--fork', '--kill-child', '--mount-proc', '--propagation', 'private',
        '--', 'bash', SCRIPT, dir, hostsFile, ...(display ? [display] : [])],
      { stdio: ['pipe', 'pipe', 'pipe'], detached: true },
    );
    const sandbox = new Sandbox(proc, dir);
    await sandbox._ready(timeout);
    return sandbox;
  }

  constructor(proc, dir) {
    this.proc = proc;
    this.dir = dir;
    this.stderr = '';
    this.closed = new Promise((resolve) => proc.on('close', resolve));
    proc.stderr.setEncoding('utf8').on('data', (t) => { this.stderr += t; });
  }

  _ready(timeout) {
    return new Promise((resolve, reject) => {
      let out = '';
      let settled = false;
      const settle = (error) => {
        if (settled) return;
        settled = true;
        clearTimeout(timer);
        if (!error) return resolve();
        this.close();
        reject(new Error(`test desktop: ${error}\n${this.stderr}`));
      };
      const timer = setTimeout(() => settle(`not ready within ${timeout} ms`), timeout);
      this.proc.on('close', () => settle('it ended before it was ready'));
      this.proc.stdout.setEncoding('utf8').on('data', (text) => {
        out += text;
        const nl = out.indexOf('\n');
        if (nl < 0 || settled) return;
        try {
          const info = JSON.parse(out.slice(0, nl));
          this.display = info.display;
          this.bus = info.bus;
          this.initPid = childOf(this.proc.pid);
          settle();
        } catch (err) {
          settle(`bad ready line: ${out.slice(0, nl)} (${err.message})`);
        }
      });
    });
  }

  // The command as it is to be spawned inside the sandbox.
  wrap(command, args = []) {
    return ['nsenter', ['--target', String(this.initPid), '--mount', '--pid', '--', command, ...args]];
  }

  // Starts `command` inside; gives a Child (output, waits, exit).
  spawn(name, command, args, opts = {}) {
    const [c, a] = this.wrap(command, args);
    return new Child(name, c, a, opts);
  }

  // Runs `command` inside to its end: {code, stdout, stderr}.
  run(command, args, opts = {}) {
    const [c, a] = this.wrap(command, args);
    return run(c, a, { name: command, ...opts });
  }

  // Kills pid 1 of the sandbox: the kernel then kills everything in its pid namespace, and
  // unshare ends once all of it has been reaped. Should that take longer than `timeout` ms,
  // unshare is killed too and the rest goes with the end-to-end world.
  async close({ timeout = 5000 } = {}) {
    if (this.proc.exitCode !== null || this.proc.signalCode !== null) return;
    const kill = (pid) => {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        // already gone
      }
    };
    if (this.initPid) kill(this.initPid);
    let timer;
    const late = new Promise((resolve) => { timer = setTimeout(() => resolve('late'), this.initPid ? timeout : 0); });
    this.closedCleanly = (await Promise.race([this.closed, late])) !== 'late';
    if (!this.closedCleanly) {
      kill(-this.proc.pid);
      await this.closed;
    }
    clearTimeout(timer);
  }
}

// unshare --fork runs the sandbox as its only child: that child is pid 1 inside.
function childOf(pid) {
  const children = readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(/\s+/);
  if (children.length !== 1 || !children[0]) throw new Error(`expected one child of ${pid}, got "${children}"`);
  return Number(children[0]);
}
