// The self-updater through the real page API: an installer sent in base64 chunks, the
// progress events, the file on disk, the launch by kind and the shell's exit after it.
import { existsSync, readFileSync, statSync } from 'node:fs';
import { assert, e2eTest, sleep, eventually } from '../lib/index.mjs';

const ORIGIN = 'https://play.ovrin.example';
const needs = { needs: ['program'] };

// The same pseudo-random bytes on both sides (xorshift32), after an optional script head.
function installerBytes(size, head = '') {
  const bytes = Buffer.alloc(size);
  const headBytes = Buffer.from(head, 'utf8');
  headBytes.copy(bytes);
  let x = 2463534242;
  for (let i = headBytes.length; i < size; i++) {
    x ^= x << 13; x ^= x >>> 17; x ^= x << 5;
    bytes[i] = x & 255;
  }
  return bytes;
}

// Page code: makes the installer, listens for progress, sends it in chunks, then installs.
async function sendInstaller(e2e, { filename, size, chunk, head, install = true }) {
  const bytes = new Uint8Array(size);
  const headBytes = new TextEncoder().encode(head || '');
  bytes.set(headBytes);
  let x = 2463534242;
  for (let i = headBytes.length; i < size; i++) {
    x ^= x << 13; x ^= x >>> 17; x ^= x << 5;
    bytes[i] = x & 255;
  }
  const base64 = (part) => {
    let binary = '';
    for (let i = 0; i < part.length; i += 0x8000) binary += String.fromCharCode.apply(null, part.subarray(i, i + 0x8000));
    return btoa(binary);
  };
  const events = [];
  await e2e.listen('ovrin://update-progress', (e) => events.push({ keys: Object.keys(e.payload), ...e.payload }));
  const begin = await e2e.invoke('ovrin_update_begin', { filename, total: size });
  const answers = [];
  for (let at = 0; at < size; at += chunk) {
    const answer = await e2e.invoke('ovrin_update_chunk', { data: base64(bytes.subarray(at, at + chunk)) });
    answers.push(answer.ok ? answer.value : answer.error);
  }
  await e2e.until(() => events.length >= answers.length, 5000).catch(() => {});
  const result = { begin, answers, events };
  if (install) {
    result.install = await e2e.invoke('ovrin_update_install', {});
  }
  return result;
}

const percent = (received, total) => Math.min(100, Math.round((received / total) * 100));

e2eTest('an installer of a few MiB arrives whole, with progress in order, and a .deb goes to xdg-open', needs, async (s) => {
  const size = 3 * 1024 * 1024 + 12345;
  const chunk = 256 * 1024;
  s.platform.scenario('/app/orbit-pad', sendInstaller, { filename: 'Orbit Pad (1.2).deb', size, chunk });
  const shell = s.launch();
  const { value } = await s.platform.waitReport('result', { timeout: 60000 });
  const path = s.path('tmp', 'ovrin-update', 'OrbitPad1.2.deb');
  assert.deepEqual(value.begin, { ok: true, value: path });
  const counts = [];
  for (let at = chunk; at < size + chunk; at += chunk) counts.push(Math.min(at, size));
  assert.deepEqual(value.answers, counts);
  assert.deepEqual(value.events, counts.map((received) => ({
    keys: ['received', 'total', 'percent'], received, total: size, percent: percent(received, size),
  })));
  assert.deepEqual(value.install, { ok: true, value: path });
  assert.ok(readFileSync(path).equals(installerBytes(size)), 'the file is byte for byte what the page sent');
  await eventually(() => s.fakeCalls('xdg-open').length > 0, 'xdg-open');
  assert.deepEqual(s.fakeCalls('xdg-open').map((c) => c.argv), [[path]]);
  const exit = await shell.waitExit({ timeout: 10000 });
  assert.deepEqual([exit.code, exit.signal], [0, null]);
});

e2eTest('an .AppImage is made runnable and started, and the shell ends 0.9 s later with 0', needs, async (s) => {
  const marker = s.path('installer-started');
  // The installer reports its arguments and where its standard output and error go.
  const head = `#!/bin/sh\necho "started $# $(readlink /proc/$$/fd/1) $(readlink /proc/$$/fd/2)" > '${marker}'\nexit 0\n`;
  const size = 200 * 1024;
  s.platform.scenario('/app/orbit-pad', sendInstaller, { filename: 'Orbit-Pad.AppImage', size, chunk: 64 * 1024, head });
  const shell = s.launch();
  const { value } = await s.platform.waitReport('result', { timeout: 60000 });
  const path = s.path('tmp', 'ovrin-update', 'Orbit-Pad.AppImage');
  assert.deepEqual(value.install, { ok: true, value: path });
  await eventually(() => existsSync(marker), 'the installer\'s marker');
  const started = statSync(marker).mtimeMs;
  const exit = await shell.waitExit({ timeout: 10000 });
  const ended = Date.now();
  assert.deepEqual([exit.code, exit.signal], [0, null]);
  assert.equal(readFileSync(marker, 'utf8'), 'started 0 /dev/null /dev/null\n');
  assert.equal(statSync(path).mode & 0o777, 0o755);
  assert.ok(ended - started >= 850, `the shell ended ${ended - started} ms after the installer started`);
  assert.ok(readFileSync(path).equals(installerBytes(size, head)));
});

const NOT_OWN_PAGE = { ok: false, error: 'update: not the application\'s own page' };

e2eTest('no update command is taken from a page that is not the application\'s own', needs, async (s) => {
  const marker = s.path('installer-started');
  const head = `#!/bin/sh\necho started > '${marker}'\nexit 0\n`;
  // Page code: every update command, the guard before any reading of the arguments.
  const tryAll = async (e2e, args) => ({
    begin: await e2e.invoke('ovrin_update_begin', { filename: 'x.AppImage' }),
    badBegin: await e2e.invoke('ovrin_update_begin', { filename: 7 }),
    chunk: await e2e.invoke('ovrin_update_chunk', { data: btoa(args.head) }),
    badChunk: await e2e.invoke('ovrin_update_chunk', { data: 'QUJD-' }),
    install: await e2e.invoke('ovrin_update_install', {}),
  });
  s.platform.scenario('/app/orbit-pad', async (e2e, origin) => {
    await e2e.report('main', {
      early: await e2e.invoke('ovrin_update_chunk', { data: 'QUJD' }),
      early_install: await e2e.invoke('ovrin_update_install', {}),
      bad_total: (await e2e.invoke('ovrin_update_begin', { filename: 'x.deb', total: -1 })).ok,
      // Past its announced total a download takes one more chunk, then none.
      overrun: [
        (await e2e.invoke('ovrin_update_begin', { filename: 'x.deb', total: 3 })).ok,
        await e2e.invoke('ovrin_update_chunk', { data: 'QUJD' }),
        await e2e.invoke('ovrin_update_chunk', { data: 'RA==' }),
        await e2e.invoke('ovrin_update_chunk', { data: 'RQ==' }),
        await e2e.invoke('ovrin_update_install', {}),
      ],
      opened: await e2e.invoke('ovrin_open_window', { url: `${origin}/app/orbit-pad/updater`, label: 'private-updater' }),
    });
    location.href = 'https://x.y.ovrin.example/e2e/updater';  // window main on another admitted host
  }, ORIGIN);
  s.platform.scenario('/app/orbit-pad/updater', tryAll, { head });
  s.platform.scenario('x.y.ovrin.example/e2e/updater', tryAll, { head });
  const shell = s.launch();
  const main = await s.platform.waitReport('main', { timeout: 30000 });
  assert.deepEqual(main.value, {
    early: { ok: false, error: 'no download in progress' },
    early_install: { ok: false, error: 'no download in progress' },
    bad_total: false,
    overrun: [true, { ok: true, value: 3 }, { ok: true, value: 4 },
      { ok: false, error: 'chunk past the announced total' }, { ok: false, error: 'size mismatch' }],
    opened: { ok: true, value: null },
  });
  const refusedAll = { begin: NOT_OWN_PAGE, badBegin: NOT_OWN_PAGE, chunk: NOT_OWN_PAGE, badChunk: NOT_OWN_PAGE, install: NOT_OWN_PAGE };
  for (const host of ['play.ovrin.example', 'x.y.ovrin.example']) {
    const further = await s.platform.waitReport('result', { timeout: 30000, filter: (r) => r.host === host && r.href.includes('/updater') });
    assert.deepEqual(further.value, refusedAll, host);
  }
  await sleep(1500);
  assert.ok(shell.running, 'the shell keeps running');
  assert.ok(!existsSync(marker), 'nothing was started');
  assert.ok(!existsSync(s.path('tmp', 'ovrin-update', 'x.AppImage')), 'no file was made');
});

e2eTest('while the own page downloads, another admitted window can neither swap nor grow the installer', needs, async (s) => {
  const marker = s.path('installer-started');
  const installer = (who) => `#!/bin/sh\necho ${who} >> '${marker}'\nexit 0\n`;
  s.platform.scenario('/app/orbit-pad', async (e2e, args) => {
    const size = new TextEncoder().encode(args.real).length;
    const result = {
      begin: await e2e.invoke('ovrin_update_begin', { filename: 'Orbit-Pad.AppImage', total: size }),
      chunk: await e2e.invoke('ovrin_update_chunk', { data: btoa(args.real) }),
    };
    let battle = null;
    await e2e.listen('e2e://battle-done', (e) => { battle = e.payload; });
    result.opened = await e2e.invoke('ovrin_open_window', { url: `${args.origin}/app/orbit-pad/battle`, label: 'ovrin-battle-1' });
    result.battle = await e2e.until(() => battle, 30000);
    result.install = await e2e.invoke('ovrin_update_install', {});
    return result;
  }, { real: installer('real'), origin: ORIGIN });
  // The further window on the platform's own host, admitted to every command.
  s.platform.scenario('/app/orbit-pad/battle', async (e2e, args) => {
    const answers = {
      begin: await e2e.invoke('ovrin_update_begin', { filename: 'Orbit-Pad.AppImage', total: 0 }),
      chunk: await e2e.invoke('ovrin_update_chunk', { data: btoa(args.foreign) }),
    };
    await e2e.shell().event.emit('e2e://battle-done', answers);
    return answers;
  }, { foreign: installer('foreign') });
  const shell = s.launch();
  const { value } = await s.platform.waitReport('result', { timeout: 60000, filter: (r) => new URL(r.href).pathname === '/app/orbit-pad' });
  const path = s.path('tmp', 'ovrin-update', 'Orbit-Pad.AppImage');
  const size = Buffer.byteLength(installer('real'));
  assert.deepEqual(value, {
    begin: { ok: true, value: path },
    chunk: { ok: true, value: size },
    opened: { ok: true, value: null },
    battle: { begin: NOT_OWN_PAGE, chunk: NOT_OWN_PAGE },
    install: { ok: true, value: path },
  });
  const exit = await shell.waitExit({ timeout: 10000 });
  assert.deepEqual([exit.code, exit.signal], [0, null]);
  assert.equal(readFileSync(path, 'utf8'), installer('real'), 'the file is what the own page sent, and no more');
  await eventually(() => existsSync(marker) && readFileSync(marker, 'utf8'), 'the installer\'s marker');
  assert.equal(readFileSync(marker, 'utf8'), 'real\n');
});
