import { test } from 'node:test';
import assert from 'node:assert/strict';
import { frames, loudBass, openApp, sampleRegion, silence, stageSuite } from './visuals-harness.mjs';

const { server, browser } = stageSuite();

const WHOLE = { x0: 0, y0: 0, x1: 1, y1: 1 };

test('after "Start My Visuals" the default theme shows the LED wall, dark in silence and lit by the bass', { timeout: 300_000 }, async () => {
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

test('the scene draws nothing while the start cover hides it, and draws and plays the video once started', { timeout: 120_000 }, async () => {
  // Counts the draw calls of every WebGL context of the page.
  const countDraws = () => {
    window.__draws = 0;
    for (const type of [window.WebGLRenderingContext, window.WebGL2RenderingContext]) {
      for (const name of ['drawArrays', 'drawElements', 'drawArraysInstanced', 'drawElementsInstanced']) {
        const fn = type?.prototype[name];
        if (!fn) continue;
        type.prototype[name] = function (...args) {
          window.__draws++;
          return fn.apply(this, args);
        };
      }
    }
  };
  const { page, errors } = await openApp(browser.context, server.url, { levels: loudBass, start: false, initScript: countDraws });
  // Behind the cover the library loads and the video source is made, but nothing is drawn
  // and the video does not decode.
  await page.waitForFunction(() => document.documentElement.querySelector('[data-video-url]')?.dataset.videoUrl, null, { timeout: 30_000, polling: 100 });
  await frames(page, 120);
  const covered = await page.evaluate(() => ({ draws: window.__draws, chunks: window.__decodedChunks?.length ?? 0 }));
  assert.deepEqual(covered, { draws: 0, chunks: 0 });

  await page.getByRole('button', { name: 'Start My Visuals' }).click();
  await page.waitForFunction(() => document.querySelector('[data-testid="cover"]') === null, null, { timeout: 30_000, polling: 100 });
  await page.waitForFunction(
    () => {
      window.__frames(2);
      return window.__draws > 0 && (window.__decodedChunks?.length ?? 0) > 0;
    },
    null,
    { timeout: 60_000, polling: 100 },
  );
  await frames(page, 60);
  const lit = await sampleRegion(page, WHOLE);
  assert.ok(lit.litFraction > 0.3, `the started scene shows the bass-lit wall, lit ${lit.litFraction}`);
  assert.deepEqual(errors, []);
  await page.close();
});
