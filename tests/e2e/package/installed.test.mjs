// The program as the Debian package installs it (run by tests/e2e/package/run, which points
// OVRIN_E2E_PROGRAM at the installed program and OVRIN_E2E_DESKTOP_ENTRY at its launcher entry).
import { readFileSync } from 'node:fs';
import { assert, e2eTest, ENGLISH_TITLE, PANEL_COLOR, PROGRAM } from '../lib/index.mjs';

const needs = { needs: ['program'], timeout: 90000 };

function desktopEntry() {
  const path = process.env.OVRIN_E2E_DESKTOP_ENTRY;
  assert.ok(path, 'OVRIN_E2E_DESKTOP_ENTRY names the installed launcher entry');
  const keys = {};
  for (const line of readFileSync(path, 'utf8').split('\n')) {
    const m = /^([A-Za-z]+)=(.*)$/.exec(line);
    if (m) keys[m[1]] = m[2];
  }
  return keys;
}

e2eTest('the installed program answers its sign-in state mode', needs, async (s) => {
  const r = await s.run(PROGRAM, ['--ovrin-signin-state'], { env: { OVRIN_SIGNIN_DIR: s.path('signin') }, timeout: 30000 });
  assert.deepEqual([r.code, r.stdout, r.stderr], [0, 'shared sign-in: signed out\n', '']);
});

e2eTest('the installed program opens its window on the panel, with the class its launcher entry names', needs, async (s) => {
  s.platform.scenario('/app/orbit-pad', async (e2e) => ({
    ready: await e2e.invoke('ovrin_app_ready'),
    native: typeof window.__OVRIN_SHELL_NATIVE__,
  }));
  const app = s.launch();
  const { value } = await s.platform.waitReport('result', { timeout: 30000 });
  // The page extension is found at its installed place, from the program's own location.
  assert.deepEqual(value, { ready: { ok: true, value: null }, native: 'function' });

  const win = await s.waitWindow(ENGLISH_TITLE);
  await s.waitColor(win.id, PANEL_COLOR, { name: 'installed-main-window' });
  // Menus and docks match a running window to its launcher by the class part of WM_CLASS.
  assert.equal(win.wmClass[1], desktopEntry().StartupWMClass, `WM_CLASS is ${JSON.stringify(win.wmClass)}`);

  await s.closeWindow(win.id);
  const exit = await app.waitExit({ timeout: 10000 });
  assert.deepEqual({ code: exit.code, signal: exit.signal }, { code: 0, signal: null });
});
