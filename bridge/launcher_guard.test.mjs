// The launcher guard half: scopeTarget, the run in the top frame, the bounce limit in session
// storage and the address counter that stands in for it.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { FakeStorage, PANEL, openDocument } from './fake_window.mjs';

const ORIGIN = 'https://play.ovrin.example';
const BOUNCE_KEY = 'ovrin.scope.bounce';

describe('scopeTarget', () => {
  const scopeTarget = openDocument({ href: `${ORIGIN}/app/orbit-pad` }).win.__ovScopeTarget;

  // [what, start, here, referrer, expected]: 'START' stands for PANEL.
  const cases = [
    ['launcher root', PANEL, `${ORIGIN}/`, '', 'START'],
    ['origin without a path', PANEL, ORIGIN, '', 'START'],
    ['/home', PANEL, `${ORIGIN}/home`, '', 'START'],
    ['/index.html with a fragment', PANEL, `${ORIGIN}/index.html#top`, '', 'START'],
    ['/index.htm', PANEL, `${ORIGIN}/index.htm`, '', 'START'],
    ['launcher paths compare case and all', PANEL, `${ORIGIN}/Home`, '', ''],
    ['/home/ is not /home', PANEL, `${ORIGIN}/home/`, '', ''],
    ['a query key outside KEEP_PARAMS', PANEL, `${ORIGIN}/?tab=2`, '', 'START'],
    ['other origin', PANEL, 'https://other.example/', '', ''],
    ['sub-domain of the platform', PANEL, 'https://x.play.ovrin.example/', '', ''],
    ['same host, other scheme', PANEL, 'http://play.ovrin.example/', '', ''],
    ['same host, other port', PANEL, 'https://play.ovrin.example:8443/', '', ''],
    ['own panel page', PANEL, `${ORIGIN}/app/orbit-pad?standalone=1`, `${ORIGIN}/`, ''],
    ['below the own panel', PANEL, `${ORIGIN}/app/orbit-pad/level/2`, `${ORIGIN}/`, ''],
    ['a path that continues the panel\'s letters', PANEL, `${ORIGIN}/app/orbit-pads`, '', ''],
    ['the same, led there by the launcher', PANEL, `${ORIGIN}/app/orbit-pads`, `${ORIGIN}/`, 'START'],
    ['another panel led there by /home', PANEL, `${ORIGIN}/app/other`, `${ORIGIN}/home?x=1`, 'START'],
    ['another panel led by another page', PANEL, `${ORIGIN}/app/other`, `${ORIGIN}/app/orbit-pad`, ''],
    ['another panel led by another origin\'s root', PANEL, `${ORIGIN}/app/other`, 'https://other.example/', ''],
    ['a referrer that does not parse', PANEL, `${ORIGIN}/app/other`, 'not an address', ''],
    ['the hand-off address', PANEL,
      `${ORIGIN}/api/sso/session?ticket=t1&next=%2Fapp%2Forbit-pad`, `${ORIGIN}/`, ''],
    ['start on the platform root', `${ORIGIN}/`, `${ORIGIN}/home`, '', ''],
    ['start on "/app/" alone', `${ORIGIN}/app/`, `${ORIGIN}/`, '', ''],
    ['start on the browser panel', `${ORIGIN}/app/browser?u=x`, `${ORIGIN}/`, '', ''],
    ['start below the browser panel', `${ORIGIN}/app/browser/tab`, `${ORIGIN}/`, '', ''],
    ['start on a panel named like the browser', `${ORIGIN}/app/browsers`, `${ORIGIN}/`, '', `${ORIGIN}/app/browsers`],
    ['start is serialised', 'HTTPS://PLAY.ovrin.example:443/app/orbit-pad', `${ORIGIN}/`, '', `${ORIGIN}/app/orbit-pad`],
    ['start does not parse', 'orbit-pad', `${ORIGIN}/`, '', ''],
    ['here does not parse', PANEL, '/', '', ''],
    ['opaque origins are never the same', 'x-app://a/app/orbit-pad', 'x-app://b/', '', ''],
  ];
  for (const [what, start, here, referrer, expected] of cases) {
    test(what, () => {
      assert.equal(scopeTarget(start, here, referrer), expected === 'START' ? PANEL : expected);
    });
  }

  test('any KEEP_PARAMS key, even empty or without a value, leaves the launcher alone', () => {
    for (const key of ['auth', 'next', 'redirect', 'share', 'ovrin_sso', 'signin', 'login', 'ticket']) {
      for (const query of [`?${key}=x`, `?${key}=`, `?${key}`, `?a=1&${key}`]) {
        assert.equal(scopeTarget(PANEL, `${ORIGIN}/${query}`, ''), '', query);
      }
    }
  });
});

describe('run', () => {
  const land = (href, extra = {}) => openDocument({ href, panelUrl: PANEL, ...extra });

  test('the launcher is replaced by the start address, with no history entry', () => {
    assert.deepEqual(land(`${ORIGIN}/`).replaced, [PANEL]);
  });

  test('the own panel, other origins and sign-in addresses are left alone', () => {
    for (const href of [PANEL, 'https://other.example/', `${ORIGIN}/?next=%2F`]) {
      assert.deepEqual(land(href).replaced, [], href);
    }
  });

  test('a frame never navigates', () => {
    const doc = land(`${ORIGIN}/`, { frame: true });
    assert.deepEqual(doc.replaced, []);
    assert.equal(typeof doc.win.__ovScopeTarget, 'function');
  });

  test('without a usable __OV_PANEL_URL nothing happens, but __ovScopeTarget is there', () => {
    for (const panelUrl of [undefined, '', 42]) {
      const doc = land(`${ORIGIN}/`, { panelUrl });
      assert.deepEqual(doc.replaced, [], String(panelUrl));
      assert.equal(doc.win.__ovScopeTarget(PANEL, `${ORIGIN}/`, ''), PANEL);
    }
  });

  test('the referrer leads another panel back; a referrer that throws counts as none', () => {
    assert.deepEqual(land(`${ORIGIN}/app/other`, { referrer: `${ORIGIN}/` }).replaced, [PANEL]);
    const throwing = () => { throw new Error('denied'); };
    assert.deepEqual(land(`${ORIGIN}/app/other`, { referrer: throwing }).replaced, []);
    assert.deepEqual(land(`${ORIGIN}/`, { referrer: throwing }).replaced, [PANEL]);
  });

  test('a further window goes back to the panel address, not to where it was opened', () => {
    // A further window's prefix holds the panel address, whatever it opened.
    const doc = openDocument({ href: `${ORIGIN}/`, panelUrl: PANEL, referrer: `${ORIGIN}/app/orbit-pad/match?id=7` });
    assert.deepEqual(doc.replaced, [PANEL]);
  });

  test('a second run in the same document does nothing more', () => {
    const doc = land(`${ORIGIN}/`);
    doc.run();
    assert.deepEqual(doc.replaced, [PANEL]);
  });
});

describe('bounce limit', () => {
  // Landings on the launcher in one window, whose session storage lives on across documents.
  function windowSession() {
    const storage = new FakeStorage();
    return {
      storage,
      land(now) {
        return openDocument({ href: `${ORIGIN}/`, panelUrl: PANEL, storage, now }).replaced.length === 1;
      },
    };
  }

  test('three returns within 15000 ms, then none; the count restarts 15000 ms after the latest', () => {
    const session = windowSession();
    assert.deepEqual([0, 5000, 10000].map((t) => session.land(t)), [true, true, true]);
    assert.equal(session.storage.getItem(BOUNCE_KEY), '{"n":3,"t":10000}');
    assert.equal(session.land(24999), false);
    assert.equal(session.storage.getItem(BOUNCE_KEY), '{"n":3,"t":10000}', 'a refused return leaves the record');
    assert.equal(session.land(25000), true);
    assert.equal(session.storage.getItem(BOUNCE_KEY), '{"n":1,"t":25000}');
  });

  // [stored value, count it gives]: the count is 3 or more when the return is refused.
  const records = [
    ['{"n":2.9,"t":1000}', 2],
    ['{"n":3.5,"t":1000}', 3],
    ['{"n":4294967298,"t":1000}', 2],
    ['{"n":"2","t":1000}', 0],
    ['{"n":2,"t":"1000"}', 0],
    ['{"t":1000}', 0],
    ['null', 0],
    ['[]', 0],
    ['7', 0],
  ];
  for (const [stored, count] of records) {
    test(`a stored ${stored} counts ${count}`, () => {
      const storage = new FakeStorage({ [BOUNCE_KEY]: stored });
      const doc = openDocument({ href: `${ORIGIN}/`, panelUrl: PANEL, storage, now: 2000 });
      if (count >= 3) {
        assert.deepEqual(doc.replaced, []);
        assert.equal(storage.getItem(BOUNCE_KEY), stored);
      } else {
        assert.deepEqual(doc.replaced, [PANEL]);
        assert.equal(storage.getItem(BOUNCE_KEY), JSON.stringify({ n: count + 1, t: 2000 }));
      }
    });
  }
});

describe('address counter', () => {
  const withStorage = (storage) => (href) => openDocument({ href, panelUrl: PANEL, storage }).replaced;
  const broken = (method) => { const s = new FakeStorage(); s.fail.add(method); return s; };
  const notJson = () => new FakeStorage({ [BOUNCE_KEY]: '{n:1' });

  for (const [why, storage] of [
    ['session storage is unusable', () => 'unusable'],
    ['reading it throws', () => broken('getItem')],
    ['writing it throws', () => broken('setItem')],
    ['the stored record is not JSON', notJson],
  ]) {
    test(`takes over when ${why}`, () => {
      const land = withStorage(storage());
      assert.deepEqual(land(`${ORIGIN}/`), [`${PANEL}&ovb=1`]);
      assert.deepEqual(land(`${ORIGIN}/?ovb=1`), [`${PANEL}&ovb=2`]);
      assert.deepEqual(land(`${ORIGIN}/?ovb=2`), []);
      assert.deepEqual(land(`${ORIGIN}/?x=1&ovb=17`), []);
    });
  }

  test('reads the first "ovb=" with digits after "?" or "&"', () => {
    const land = withStorage('unusable');
    assert.deepEqual(land(`${ORIGIN}/?xovb=5&ovb=1`), [`${PANEL}&ovb=2`]);
    assert.deepEqual(land(`${ORIGIN}/?ovb=&ovb=1`), [`${PANEL}&ovb=2`]);
    assert.deepEqual(land(`${ORIGIN}/?ovb=x1`), [`${PANEL}&ovb=1`]);
    assert.deepEqual(land(`${ORIGIN}/?ovb=01`), [`${PANEL}&ovb=2`]);
  });

  test('replaces an "ovb" that the start address carries', () => {
    const start = `${ORIGIN}/app/orbit-pad?ovb=9&standalone=1`;
    const doc = openDocument({ href: `${ORIGIN}/`, panelUrl: start, storage: 'unusable' });
    assert.deepEqual(doc.replaced, [`${ORIGIN}/app/orbit-pad?ovb=1&standalone=1`]);
  });

  test('a failing navigation is swallowed, with or without session storage', () => {
    for (const storage of ['unusable', new FakeStorage()]) {
      assert.doesNotThrow(() => openDocument({ href: `${ORIGIN}/`, panelUrl: PANEL, storage, failNavigation: true }));
    }
  });
});
