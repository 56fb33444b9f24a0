// The program as a person starts it: its window opens on the panel page, the page reaches
// the shell, and closing the window ends the program.
import { assert, e2eTest, ENGLISH_TITLE, PANEL_ADDRESS, PANEL_COLOR } from '../lib/index.mjs';

e2eTest('the program opens the panel page in its main window, answers the page, and ends when closed', { needs: ['program'] }, async (s) => {
  s.platform.scenario('/app/orbit-pad', async (e2e) => ({
    ready: await e2e.invoke('ovrin_app_ready'),
    unknown: await e2e.invoke('ovrin_no_such_command'),
  }));
  const app = s.launch();

  const { value } = await s.platform.waitReport('result', { timeout: 30000 });
  assert.deepEqual(value.ready, { ok: true, value: null });
  assert.equal(value.unknown.ok, false, 'a command nobody handles is refused');

  const [page] = s.platform.requestsTo('/app/orbit-pad', 'play.ovrin.example');
  assert.equal(`https://${page.host}${page.path}${page.rawQuery}`, PANEL_ADDRESS);
  const loaded = await s.platform.waitReport('loaded');
  assert.equal(loaded.value.globals.__OVRIN_SHELL__, 'object');

  const win = await s.waitWindow(ENGLISH_TITLE);
  await s.waitColor(win.id, PANEL_COLOR, { name: 'main-window' });

  await s.closeWindow(win.id);
  const exit = await app.waitExit({ timeout: 10000 });
  assert.deepEqual({ code: exit.code, signal: exit.signal }, { code: 0, signal: null });
});
