// The end-to-end test library: what a suite under tests/e2e/suites imports.
export { e2eTest, Session, PROGRAM, BARE_WINDOW, SYSTEM_PATH } from './harness.mjs';
export { FakePlatform, HOSTS, SIGNIN_PATHS } from '../fake-platform/server.mjs';
export { Child, describeExit, run } from './process.mjs';
export { Desktop, near, rgb, sleep } from './desktop.mjs';
export { default as assert } from 'node:assert/strict';

// The start address of the program and its page on the fake platform.
export const PANEL_ADDRESS = 'https://play.ovrin.example/app/orbit-pad?standalone=1&sv=1.0.0.3';
export const ENGLISH_TITLE = 'Orbit Pad';
// The colour of the fake platform's Orbit Pad panel page (see fake-platform/server.mjs).
export const PANEL_COLOR = '#1f6f54';

// Polls `probe` (files, fake calls, reports) until it gives a truthy value, and gives it.
export async function eventually(probe, what, timeout = 15000) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}
