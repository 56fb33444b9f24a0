// A stand-in for a desktop program that the shell starts (spd-say, xdg-open): it appends
// one JSON line per call, {argv, time, cwd}, to "<name>.jsonl" in $OVRIN_E2E_FAKES_DIR.
// It fails, with the status in "<name>.fail" (1 when that file is empty) or in the variable
// OVRIN_E2E_FAIL_<NAME> (upper case, "_" for "-"), when a test asks it to.
// When "<name>.real" names the real program, it runs that instead, as it was called, and the
// line, written once it has ended, also holds its status and what it wrote (stdout, stderr).
import { spawnSync } from 'node:child_process';
import { appendFileSync, existsSync, readFileSync } from 'node:fs';
import { constants } from 'node:os';
import { join } from 'node:path';

const [name, ...argv] = process.argv.slice(2);
const dir = process.env.OVRIN_E2E_FAKES_DIR;
const time = Date.now();
const file = (suffix) => (dir ? join(dir, `${name}${suffix}`) : null);
const record = (call) => {
  if (dir) appendFileSync(file('.jsonl'), `${JSON.stringify({ argv, time, cwd: process.cwd(), ...call })}\n`);
};

const real = file('.real');
if (real && existsSync(real)) {
  const run = spawnSync(readFileSync(real, 'utf8').trim(), argv, { stdio: ['inherit', 'pipe', 'pipe'], encoding: 'utf8' });
  // A death by a signal reads as the shell has it: 128 + its number.
  const status = run.error ? 127 : run.status ?? 128 + constants.signals[run.signal];
  const stdout = run.stdout ?? '';
  const stderr = run.error ? `${name}: ${run.error.message}\n` : run.stderr;
  process.stdout.write(stdout);
  process.stderr.write(stderr);
  record({ status, stdout, stderr });
  process.exit(status);
}

record({});
const failFile = file('.fail');
const fromEnv = process.env[`OVRIN_E2E_FAIL_${name.toUpperCase().replace(/-/g, '_')}`];
let status = 0;
if (failFile && existsSync(failFile)) status = Number(readFileSync(failFile, 'utf8').trim() || 1);
else if (fromEnv) status = Number(fromEnv) || 1;
if (status) process.stderr.write(`${name}: failing as the test asked (status ${status})\n`);
process.exit(status);
