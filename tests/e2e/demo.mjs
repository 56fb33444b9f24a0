// The demo, run by scripts/demo inside the end-to-end world: the program on the fake
// platform's demo page, on the person's display until they close the window, or on a
// display of its own with a screenshot saved.
//
//   node demo.mjs --out DIR [--display :N]
import { parseArgs } from 'node:util';
import { join } from 'node:path';
import { PROGRAM, Session } from './lib/harness.mjs';
import { sleep } from './lib/desktop.mjs';

const { values } = parseArgs({ options: { out: { type: 'string' }, display: { type: 'string' } } });
const say = (line) => process.stdout.write(`demo: ${line}\n`);
const TOUR = 'https://play.ovrin.example/app/orbit-pad?standalone=1&sv=1.0.0.3&tour=1';

const session = await Session.open('demo', { display: values.display, demo: true });
const stop = async (code) => {
  await session.close();
  process.exit(code);
};
process.on('SIGINT', () => stop(130));
process.on('SIGTERM', () => stop(143));

try {
  session.platform.on('request', (r) => {
    if (r.path.startsWith('/api/')) say(`the platform got ${r.method} ${r.path}`);
  });
  if (values.display) {
    say(`the shell opens on your display ${values.display}; close its window to end the demo`);
    const app = session.launch();
    app.proc.stderr.on('data', (t) => process.stderr.write(t));
    const exit = await app.exited;
    say(`the shell ended with ${exit.signal ?? `status ${exit.code}`}`);
  } else {
    say(`no display of yours is reachable: the shell runs on a display of its own (${session.display})`);
    const app = session.launch([TOUR]);
    app.proc.stderr.on('data', (t) => process.stderr.write(t));
    const win = await session.waitWindow('Orbit Pad', { timeout: 30000 });
    const tour = await session.platform.waitReport('tour', { timeout: 60000 }).catch(() => null);
    if (!tour) say('the page\'s tour did not finish; the screenshot shows how far it came');
    await sleep(500); // the last answers paint
    const file = join(values.out, 'demo.png');
    await session.desktop.screenshot(file, { window: win.id });
    say(`screenshot of the window saved to ${file}`);
    await session.closeWindow(win.id);
    await app.waitExit({ timeout: 10000 }).catch(() => app.kill());
  }
  for (const tool of ['spd-say', 'xdg-open']) {
    for (const call of session.fakeCalls(tool)) say(`${tool} was called with ${JSON.stringify(call.argv)}`);
  }
  await stop(0);
} catch (err) {
  process.stderr.write(`demo: ${err && err.message || err}\n(the program: ${PROGRAM})\n`);
  await stop(1);
}
