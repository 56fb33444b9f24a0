// The speech commands through the real page API: the exact arguments that reach spd-say, the
// argument errors, a machine without spd-say, and the real spd-say with a speech dispatcher.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { assert, e2eTest, sleep, eventually, SYSTEM_PATH } from '../lib/index.mjs';

const needs = { needs: ['program'] };
const spdSay = (s) => s.fakeCalls('spd-say').map((c) => c.argv);

// Page code: runs each call in turn and answers what each one gave.
async function calls(e2e, list) {
  const answers = [];
  for (const [cmd, args] of list) answers.push(await e2e.invoke(cmd, args));
  return answers;
}

const long = 'س'.repeat(450);

e2eTest('tts_speak passes rate, language and text to spd-say as the page gave them', needs, async (s) => {
  const speaks = [
    [{ text: 'plain' }, ['-r', '0', '--', 'plain']],
    [{ text: 'slowest', rate: 0 }, ['-r', '-90', '--', 'slowest']],
    [{ text: 'fastest', rate: 5 }, ['-r', '100', '--', 'fastest']],
    [{ text: 'slower', rate: 0.75, lang: 'fa-IR' }, ['-r', '-25', '-l', 'fa', '--', 'slower']],
    [{ text: 'us', lang: 'en_US' }, ['-r', '0', '-l', 'en', '--', 'us']],
    [{ text: 'dash', lang: '-x' }, ['-r', '0', '-l', '', '--', 'dash']],
    [{ text: '-h --help' }, ['-r', '0', '--', '-h --help']],
    [{ text: long }, ['-r', '0', '--', long.slice(0, 400)]],
  ];
  s.platform.scenario('/app/orbit-pad', calls, [
    ['tts_available', {}],
    ...speaks.map(([args]) => ['tts_speak', args]),
    ['tts_speak', { text: '  \n\u3000 ' }],
    ['tts_speak', {}],
    ['tts_speak', { text: 7 }],
    ['tts_speak', { text: 'x', rate: 'fast' }],
    ['tts_stop', { anything: [1, 2] }],
  ]);
  s.launch();
  const { value } = await s.platform.waitReport('result', { timeout: 60000 });
  assert.deepEqual(value[0], { ok: true, value: true });
  for (const answer of value.slice(1, speaks.length + 2)) assert.deepEqual(answer, { ok: true, value: null });
  for (const answer of value.slice(speaks.length + 2, speaks.length + 5)) assert.equal(answer.ok, false, JSON.stringify(answer));
  assert.deepEqual(value.at(-1), { ok: true, value: null });

  await eventually(() => spdSay(s).filter((a) => a[0] !== '-C').length >= speaks.length, 'every speaking run');
  await sleep(300);
  const runs = spdSay(s);
  // The speaking runs are not waited for, so they may land between later cancel runs.
  const spoken = runs.filter((a) => a[0] !== '-C');
  assert.deepEqual(new Set(spoken.map((a) => JSON.stringify(a))), new Set(speaks.map(([, argv]) => JSON.stringify(argv))));
  assert.equal(spoken.length, speaks.length);
  assert.equal(runs.filter((a) => a.length === 1 && a[0] === '-C').length, speaks.length + 1, 'one cancel per speak, one for stop');
});

e2eTest('without spd-say: not available, speak answers "no tts backend", stop answers null', needs, async (s) => {
  s.platform.scenario('/app/orbit-pad', calls, [
    ['tts_available', {}],
    ['tts_speak', { text: 'hello' }],
    ['tts_speak', { text: '   ' }],
    ['tts_stop', {}],
    ['tts_available', {}],
  ]);
  s.launch([], { env: { PATH: SYSTEM_PATH } });
  const { value } = await s.platform.waitReport('result', { timeout: 60000 });
  assert.deepEqual(value, [
    { ok: true, value: false },
    { ok: false, error: 'no tts backend' },
    { ok: false, error: 'no tts backend' },
    { ok: true, value: null },
    { ok: true, value: false },
  ]);
});

// Stand-ins of our own, first on PATH: `which` and a spd-say whose cancel run takes 3 s, long
// beside any command's answer even on a loaded machine. Each run logs "start" with where its
// standard output and error point, and "end"; each also writes a line to its standard output
// and error, so that the shell's own output shows which runs inherited them.
function slowSpeechFakes(s) {
  const bin = s.path('slow-bin');
  const log = s.path('speech-runs.log');
  mkdirSync(bin);
  const logged = `printf '%s|%s|%s|%s|%s\\n' "$name" start "$(readlink /proc/$$/fd/1)" "$(readlink /proc/$$/fd/2)" "$*" >> '${log}'
echo "$name $* on stdout"; echo "$name $* on stderr" >&2`;
  writeFileSync(join(bin, 'which'), `#!/bin/sh\nname=which\n${logged}\nexec /usr/bin/which "$@"\n`, { mode: 0o755 });
  writeFileSync(join(bin, 'spd-say'), `#!/bin/sh\nname=spd-say\n${logged}
[ "$1" = -C ] && sleep 3
printf '%s|end|||%s\\n' "$name" "$*" >> '${log}'\n`, { mode: 0o755 });
  const runs = () => (existsSync(log) ? readFileSync(log, 'utf8') : '').split('\n').filter(Boolean)
    .map((line) => { const [name, phase, out, err, args] = line.split('|'); return { name, phase, out, err, args }; });
  return { env: { PATH: `${bin}:${SYSTEM_PATH}` }, runs };
}

e2eTest('speech runs off the main thread: a slow cancel run holds no other command, and cancel still ends before the speaking', needs, async (s) => {
  const fakes = slowSpeechFakes(s);
  s.platform.scenario('/app/orbit-pad', async (e2e) => {
    const order = [];
    const call = (name, cmd, args) => e2e.invoke(cmd, args).then((answer) => { order.push(name); return answer; });
    const answers = await Promise.all([
      call('speak', 'tts_speak', { text: 'slow' }),
      call('ready', 'ovrin_app_ready', {}),
    ]);
    answers.push(await call('second', 'tts_speak', { text: 'second' }), await call('stop', 'tts_stop', {}),
      await call('available', 'tts_available', {}));
    return { order, answers };
  });
  const shell = s.launch([], { env: fakes.env });
  const { value } = await s.platform.waitReport('result', { timeout: 60000 });
  assert.deepEqual(value.order, ['ready', 'speak', 'second', 'stop', 'available'], 'the quick command was answered while the cancel run slept');
  assert.deepEqual(value.answers, [
    { ok: true, value: null }, { ok: true, value: null }, { ok: true, value: null }, { ok: true, value: null }, { ok: true, value: true },
  ]);
  await eventually(() => fakes.runs().filter((r) => r.phase === 'end').length === 5, 'three cancel runs and two speaking runs');
  const runs = fakes.runs();
  const starts = runs.filter((r) => r.phase === 'start');
  // Looked up once: the program, once found, is not looked for again.
  assert.deepEqual(starts.filter((r) => r.name === 'which').map((r) => r.args), ['spd-say']);
  // Each speaking run starts only once the cancel run before it has ended.
  for (const text of ['slow', 'second']) {
    const before = runs.slice(0, runs.findIndex((r) => r.phase === 'start' && r.args === `-r 0 -- ${text}`));
    const cancels = (phase) => before.filter((r) => r.args === '-C' && r.phase === phase).length;
    assert.ok(cancels('start') >= 1 && cancels('end') === cancels('start'), `"${text}": ${JSON.stringify(runs)}`);
  }
  // `which` and the speaking runs write to the null device; the cancel runs inherit the shell's output.
  for (const r of starts) {
    const quiet = r.args !== '-C';
    assert.equal(r.out === '/dev/null' && r.err === '/dev/null', quiet, JSON.stringify(r));
  }
  await shell.waitOutput('spd-say -C on stdout', { stream: 'stdout' });
  await shell.waitOutput('spd-say -C on stderr', { stream: 'stderr' });
  for (const text of ['which spd-say', 'spd-say -r 0 -- slow']) {
    assert.ok(!shell.stdout.includes(text) && !shell.stderr.includes(text), `${text} reached the shell's output`);
  }
});

// The dummy output module plays into ALSA's null device, so no sound device is needed; at
// log level 5 the dispatcher's log holds every line a client sent it.
const SPEECHD_CONF = `AddModule "dummy" "sd_dummy" ""
DefaultModule dummy
AudioOutputMethod "alsa"
AudioALSADevice "null"
LogLevel 5
`;
const SPD_SAY = '/usr/bin/spd-say';

e2eTest('the real spd-say accepts the speaking and cancelling runs, and the text reaches the speech dispatcher',
  { needs: ['program', SPD_SAY, '/usr/bin/speech-dispatcher'] }, async (s) => {
    const conf = s.path('home/.config/speech-dispatcher/speechd.conf');
    mkdirSync(dirname(conf), { recursive: true });
    writeFileSync(conf, SPEECHD_CONF);
    const started = await s.run('speech-dispatcher', ['--run-daemon', '--timeout', '0']);
    assert.equal(started.code, 0, started.stderr);
    s.passFake('spd-say', SPD_SAY);

    const text = '-h سلام';
    s.platform.scenario('/app/orbit-pad', calls, [
      ['tts_available', {}],
      ['tts_speak', { text, rate: 0.75, lang: 'fa-IR' }],
      ['tts_stop', {}],
    ]);
    s.launch();
    const { value } = await s.platform.waitReport('result', { timeout: 60000 });
    assert.deepEqual(value, [{ ok: true, value: true }, { ok: true, value: null }, { ok: true, value: null }]);

    // The speaking run is not waited for: its record comes once it has ended.
    const runs = await eventually(() => { const r = s.fakeCalls('spd-say'); return r.length >= 3 && r; }, 'three runs of spd-say');
    // spd-say writes its usage to stdout, and some refusals ("Invalid rate!") with status 0.
    assert.deepEqual(runs.map((r) => [r.argv, r.status, r.stdout + r.stderr]).sort(), [
      [['-C'], 0, ''],
      [['-C'], 0, ''],
      [['-r', '-25', '-l', 'fa', '--', text], 0, ''],
    ]);
    const log = readFileSync(s.path('run/speech-dispatcher/log/speech-dispatcher.log'), 'utf8');
    for (const line of ['SET SELF RATE -25', 'SET SELF LANGUAGE fa', `DATA:|${text}`, 'CANCEL ALL']) {
      assert.ok(log.includes(line), `the dispatcher's log has no "${line}"`);
    }
  });
