import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { frames, launchBrowser, loudBass, openApp, sampleRegion, silence, startServer } from './visuals-harness.mjs';

let server;
let browser;
before(async () => {
  server = await startServer();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

const WHOLE = { x0: 0, y0: 0, x1: 1, y1: 1 };

test('after "Start My Visuals" the default theme shows the LED wall, dark in silence and lit by the bass', { timeout: 120_000 }, async () => {
  const { page, errors } = await openApp(browser.context, server.url, { levels: silence });
  const invoked = await page.evaluate(() => window.__invoked.map(([name]) => name));
  assert.ok(invoked.includes('start_system_audio_capture'), `capture not started: ${invoked}`);
  assert.equal(await page.evaluate(() => document.querySelectorAll('[data-testid="scene-container"] canvas').length), 1);

  // In silence the wall stays dark and the video hides itself after a quiet stretch.
  await frames(page, 150);
  const quiet = await sampleRegion(page, WHOLE);
  await page.evaluate((list) => window.__setAudio(list), loudBass);
  await frames(page, 240);
  const loud = await sampleRegion(page, WHOLE);
  assert.ok(quiet.luminance < 3, `silence should leave the scene dark, luminance ${quiet.luminance}`);
  assert.ok(loud.litFraction > 0.3, `loud bass should light most of the view, lit ${loud.litFraction}`);
  assert.ok(loud.luminance > quiet.luminance + 25, `loud bass: ${quiet.luminance} → ${loud.luminance}`);
  assert.deepEqual(errors, []);
  await page.close();
});
