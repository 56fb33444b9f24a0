// The desktop bridge half: page globals, message trust, the speech probe and the speech calls.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { deferred, installShell, openDocument, settle } from './fake_window.mjs';

const OWN = 'https://play.ovrin.example';
const available = { tts_available: async () => true, tts_speak: async () => null, tts_stop: async () => null };
const commands = (doc) => doc.calls.map((c) => c.cmd);
const pongs = (doc) => doc.posted.filter((p) => p.data?.type === 'ovrin.tts.pong');

async function send(doc, data, origin = OWN, source = null) {
  const event = doc.dispatch({ data, origin, source });
  await settle();
  return event;
}

describe('install', () => {
  test('marks the page and installs one listener, also when the script runs twice', () => {
    const doc = openDocument({ shell: available });
    assert.equal(doc.win.__OVRIN_DESKTOP__, true);
    assert.equal(doc.win.__OVRIN_DESKTOP_BRIDGE_INSTALLED__, true);
    doc.run();
    assert.equal(doc.listeners.filter((l) => l.type === 'message').length, 1);
  });

  test('leaves every message to the page\'s own listeners', async () => {
    const doc = openDocument({ shell: available });
    for (const data of [{ type: 'ovrin.tts.ping' }, { type: 'ovrin.tts.speak', text: 'x' }, { type: 'other' }]) {
      assert.equal((await send(doc, data)).stopped, false);
    }
  });
});

describe('message trust', () => {
  const cases = [
    [OWN, true],
    ['https://ovrin.example', true],
    ['https://x.y.ovrin.example:8443', true],
    ['http://id.ovrin.example', true],
    ['http://localhost:3000', true],
    ['https://127.0.0.1:9', true],
    ['https://evil.example', false],
    ['https://ovrin.example.evil.example', false],
    ['https://notovrin.example', false],
    ['https://127.0.0.2', false],
    ['null', false],
    ['', false],
  ];
  for (const [origin, trusted] of cases) {
    test(`${origin || '(empty)'} is ${trusted ? 'trusted' : 'ignored'}`, async () => {
      const doc = openDocument({ shell: available });
      await send(doc, { type: 'ovrin.tts.ping' }, origin);
      await send(doc, { type: 'ovrin.tts.ping' }, origin);
      await send(doc, { type: 'ovrin.tts.speak', text: 'hi' }, origin);
      // An ignored sender starts no probe at all.
      assert.deepEqual(commands(doc), trusted ? ['tts_available', 'tts_speak'] : []);
      assert.equal(pongs(doc).length, trusted ? 2 : 0);
    });
  }

  test('"null" is trusted only on a page whose own origin is opaque, and gets its pong at "*"', async () => {
    const doc = openDocument({ shell: available, origin: 'null' });
    const sender = { postMessage(data, targetOrigin) { this.got = { data: { ...data }, targetOrigin }; } };
    await send(doc, { type: 'ovrin.tts.ping' }, 'null', sender);
    assert.deepEqual(sender.got, { data: { type: 'ovrin.tts.pong' }, targetOrigin: '*' });
  });

  test('data that is not a family message is ignored before the trust test', async () => {
    const doc = openDocument({ shell: available });
    for (const data of [null, 0, 'ovrin.tts.ping', { type: 5 }, { type: 'ovrin.ttsping' }, { type: 'x.ovrin.tts.ping' }]) {
      await send(doc, data);
    }
    assert.deepEqual(doc.calls, []);
  });
});

describe('probe', () => {
  test('runs once per document; a ping gets a pong at its source and origin', async () => {
    const doc = openDocument({ shell: available });
    const frame = { postMessage(data, targetOrigin) { this.got = { data: { ...data }, targetOrigin }; } };
    await send(doc, { type: 'ovrin.tts.ping' }, 'https://x.ovrin.example', frame);
    await send(doc, { type: 'ovrin.tts.ping' });
    assert.deepEqual(commands(doc), ['tts_available']);
    assert.deepEqual(doc.calls[0].args, {});
    assert.deepEqual(frame.got, { data: { type: 'ovrin.tts.pong' }, targetOrigin: 'https://x.ovrin.example' });
    // Without a source the pong goes to the page's own window, which ignores it.
    assert.deepEqual(pongs(doc), [{ data: { type: 'ovrin.tts.pong' }, targetOrigin: OWN, to: 'window' }]);
    await settle();
    assert.deepEqual(commands(doc), ['tts_available']);
  });

  test('a ping or speak while the probe is pending counts as unavailable', async () => {
    const answer = deferred();
    const doc = openDocument({ shell: { ...available, tts_available: () => answer.promise } });
    await send(doc, { type: 'ovrin.tts.ping' });
    await send(doc, { type: 'ovrin.tts.ping' });
    await send(doc, { type: 'ovrin.tts.speak', text: 'early' });
    answer.resolve(true);
    await settle();
    // Only the ping that started the probe is answered.
    assert.equal(pongs(doc).length, 1);
    await send(doc, { type: 'ovrin.tts.speak', text: 'late' });
    assert.deepEqual(commands(doc), ['tts_available', 'tts_speak']);
    assert.equal(doc.calls[1].args.text, 'late');
  });

  const unavailable = {
    'answers false': { tts_available: async () => false },
    'answers a falsy value': { tts_available: async () => 0 },
    'is refused (window "ovrin-game")': {},
    'throws at once': { tts_available: () => { throw new Error('gone'); } },
    'gives no promise': { tts_available: () => true },
    'has no page API object': null,
  };
  for (const [name, handlers] of Object.entries(unavailable)) {
    test(`when tts_available ${name}, no ping is answered and speak and stop do nothing`, async () => {
      const doc = openDocument({ shell: handlers && { ...handlers, tts_speak: available.tts_speak } });
      for (let i = 0; i < 2; ++i) {
        await send(doc, { type: 'ovrin.tts.ping' });
        await send(doc, { type: 'ovrin.tts.speak', text: 'hello' });
        await send(doc, { type: 'ovrin.tts.stop' });
      }
      assert.deepEqual(commands(doc), handlers ? ['tts_available'] : []);
      assert.deepEqual(pongs(doc), []);
    });
  }

  test('a page API object installed after the first ping does not turn speech on', async () => {
    const doc = openDocument({ shell: null });
    await send(doc, { type: 'ovrin.tts.ping' });
    installShell(doc.win, available, doc.calls);
    await send(doc, { type: 'ovrin.tts.ping' });
    await send(doc, { type: 'ovrin.tts.speak', text: 'hello' });
    assert.deepEqual(doc.calls, []);
    assert.deepEqual(pongs(doc), []);
  });

  test('a failing postMessage for the pong is swallowed', async () => {
    const doc = openDocument({ shell: available });
    const source = { postMessage() { throw new Error('detached'); } };
    await send(doc, { type: 'ovrin.tts.ping' }, OWN, source);
    assert.deepEqual(commands(doc), ['tts_available']);
  });
});

describe('speak', () => {
  const speakArgs = async (message) => {
    const doc = openDocument({ shell: available });
    await send(doc, { type: 'ovrin.tts.speak', ...message });
    const speak = doc.calls.find((c) => c.cmd === 'tts_speak');
    return { doc, args: speak?.args };
  };

  test('sends text, lang and rate, always all three', async () => {
    const { args } = await speakArgs({ text: '  سلام  ' });
    assert.deepEqual(args, { text: 'سلام', lang: 'fa-IR', rate: 1 });
  });

  const dropped = {
    'blanks only': ' \t\n\u00a0\u3000 ',
    'not a text': 42,
    'missing': undefined,
    'blank first 400 units': ' '.repeat(400) + 'words',
  };
  for (const [name, text] of Object.entries(dropped)) {
    test(`a text that is ${name} is dropped without a probe`, async () => {
      const { doc } = await speakArgs({ text });
      assert.deepEqual(doc.calls, []);
    });
  }

  test('a long text is cut to 400 units, then trimmed', async () => {
    assert.equal((await speakArgs({ text: 'a'.repeat(450) })).args.text, 'a'.repeat(400));
    assert.equal((await speakArgs({ text: 'a'.repeat(399) + ' b' })).args.text, 'a'.repeat(399));
    // A surrogate pair across the cut is not split: the character goes whole or not at all.
    const emoji = '😀'.repeat(250);
    assert.equal((await speakArgs({ text: 'x' + emoji })).args.text, 'x' + '😀'.repeat(199));
    assert.equal((await speakArgs({ text: emoji })).args.text, '😀'.repeat(200));
  });

  const langs = [[undefined, 'fa-IR'], [5, 'fa-IR'], [null, 'fa-IR'], ['', ''], ['en_US', 'en_US']];
  for (const [lang, sent] of langs) {
    test(`lang ${JSON.stringify(lang)} is sent as ${JSON.stringify(sent)}`, async () => {
      assert.equal((await speakArgs({ text: 'x', lang })).args.lang, sent);
    });
  }

  const rates = [
    [undefined, 1], [0, 1], [-1, 1], [2.5, 1], [NaN, 1], [Infinity, 1], ['1.5', 1],
    [2, 2], [0.01, 0.01], [1.5, 1.5],
  ];
  for (const [rate, sent] of rates) {
    test(`rate ${String(rate)} is sent as ${sent}`, async () => {
      assert.equal((await speakArgs({ text: 'x', rate })).args.rate, sent);
    });
  }

  test('refused speak and stop calls surface nowhere in the page', async () => {
    const seen = [];
    const record = (reason) => seen.push(reason);
    process.on('unhandledRejection', record);
    try {
      const refuse = async () => { throw 'no tts backend'; };
      const doc = openDocument({ shell: { tts_available: async () => true, tts_speak: refuse, tts_stop: refuse } });
      await send(doc, { type: 'ovrin.tts.speak', text: 'x' });
      await send(doc, { type: 'ovrin.tts.stop' });
      await settle();
      assert.deepEqual(commands(doc), ['tts_available', 'tts_speak', 'tts_stop']);
    } finally {
      process.off('unhandledRejection', record);
    }
    assert.deepEqual(seen, []);
  });
});

describe('stop', () => {
  test('does nothing before a probe has found speech, and starts no probe', async () => {
    const doc = openDocument({ shell: available });
    await send(doc, { type: 'ovrin.tts.stop' });
    assert.deepEqual(doc.calls, []);
    await send(doc, { type: 'ovrin.tts.ping' });
    await send(doc, { type: 'ovrin.tts.stop' });
    assert.deepEqual(doc.calls, [{ cmd: 'tts_available', args: {} }, { cmd: 'tts_stop', args: {} }]);
  });
});
