// A stand-in for a desktop program that the shell starts (spd-say, xdg-open): it appends
// one JSON line per call, {argv, time, cwd}, to "<name>.jsonl" in $OVRIN_E2E_FAKES_DIR.
// It fails, with the status in "<name>.fail" (1 when that file is empty) or in the variable
// OVRIN_E2E_FAIL_<NAME> (upper case, "_" for "-"), when a test asks it to.
import { appendFileSync, existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

const [name, ...argv] = process.argv.slice(2);
const dir = process.env.OVRIN_E2E_FAKES_DIR;
if (dir) {
  appendFileSync(join(dir, `${name}.jsonl`), `${JSON.stringify({ argv, time: Date.now(), cwd: process.cwd() })}\n`);
}

const failFile = dir ? join(dir, `${name}.fail`) : null;
const fromEnv = process.env[`OVRIN_E2E_FAIL_${name.toUpperCase().replace(/-/g, '_')}`];
let status = 0;
if (failFile && existsSync(failFile)) status = Number(readFileSync(failFile, 'utf8').trim() || 1);
else if (fromEnv) status = Number(fromEnv) || 1;
if (status) process.stderr.write(`${name}: failing as the test asked (status ${status})\n`);
process.exit(status);
