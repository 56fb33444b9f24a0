// End to end: a 64 MiB installer sent by the panel page through the page API in 1 MiB
// chunks (base64, as the updater takes them), timed in the page from the first chunk to the
// last answer. Target: 100 MB/s of installer bytes or more. Runs in the end-to-end world:
//   bench/update_transfer/run
import { readFileSync, statSync } from 'node:fs';
import { createHash } from 'node:crypto';
import { assert, e2eTest } from '../../tests/e2e/lib/index.mjs';

const SIZE = 64 * 1024 * 1024;
const CHUNK = 1024 * 1024;
const ROUNDS = Number(process.env.OVRIN_BENCH_ROUNDS ?? 3);

function bytes(size) {
  const out = Buffer.alloc(size);
  let x = 2463534242;
  for (let i = 0; i < size; i++) {
    x ^= x << 13; x ^= x >>> 17; x ^= x << 5;
    out[i] = x & 255;
  }
  return out;
}

async function transfer(e2e, { size, chunk, rounds }) {
  const data = new Uint8Array(size);
  let x = 2463534242;
  for (let i = 0; i < size; i++) {
    x ^= x << 13; x ^= x >>> 17; x ^= x << 5;
    data[i] = x & 255;
  }
  const chunks = [];
  for (let at = 0; at < size; at += chunk) {
    const part = data.subarray(at, at + chunk);
    let binary = '';
    for (let i = 0; i < part.length; i += 0x8000) binary += String.fromCharCode.apply(null, part.subarray(i, i + 0x8000));
    chunks.push(btoa(binary));
  }
  let events = 0;
  await e2e.listen('ovrin://update-progress', () => { events += 1; });
  const times = [];
  for (let round = 0; round < rounds; round++) {
    const begin = await e2e.invoke('ovrin_update_begin', { filename: 'bench.AppImage', total: size });
    if (!begin.ok) return { error: begin.error };
    const start = performance.now();
    for (const data of chunks) {
      const answer = await e2e.invoke('ovrin_update_chunk', { data });
      if (!answer.ok) return { error: answer.error };
    }
    times.push(performance.now() - start);
  }
  await e2e.until(() => events >= rounds * chunks.length, 10000).catch(() => {});
  return { times, events };
}

e2eTest('update transfer: 64 MiB in 1 MiB chunks through the page API', { needs: ['program'], timeout: 300000 }, async (s, t) => {
  s.platform.scenario('/app/orbit-pad', transfer, { size: SIZE, chunk: CHUNK, rounds: ROUNDS });
  s.launch();
  const { value } = await s.platform.waitReport('result', { timeout: 280000 });
  assert.ok(!value.error, value.error);
  const file = s.path('tmp', 'ovrin-update', 'bench.AppImage');
  assert.equal(statSync(file).size, SIZE);
  const digest = (b) => createHash('sha256').update(b).digest('hex');
  assert.equal(digest(readFileSync(file)), digest(bytes(SIZE)), 'the file is what the page sent');
  const rates = value.times.map((ms) => SIZE / 1e6 / (ms / 1000));
  const line = `update transfer: ${SIZE / CHUNK} chunks of 1 MiB, ${rates.map((r) => r.toFixed(0)).join(', ')} MB/s of installer bytes (best ${Math.max(...rates).toFixed(0)}); ${value.events} progress events`;
  console.log(line);
  t.diagnostic(line);
});
