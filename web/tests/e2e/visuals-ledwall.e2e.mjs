import { test } from 'node:test';
import assert from 'node:assert/strict';
import { frames, loudBass, openStage, sampleRegion, silence, stageSuite } from './visuals-harness.mjs';

const { server, browser } = stageSuite();

const WHOLE = { x0: 0, y0: 0, x1: 1, y1: 1 };

test('the default theme draws the LED wall: a lit grid of square pixels', { timeout: 300_000 }, async () => {
  const { page, errors } = await openStage(browser.context, server.url);
  await frames(page, 180);
  const whole = await sampleRegion(page, WHOLE);
  assert.ok(whole.litFraction > 0.3, `canvas mostly blank: ${whole.litFraction}`);

  // Without the video and the turning, one row across the wall crosses the dark gaps between
  // the LED pixels: a 48-column grid shows some 40 of them across the view. At the small view
  // size of the other tests an LED would be 8 pixels wide, too near aliasing for a count.
  const bare = await openStage(browser.context, server.url, {
    query: '?videoVisibility=0&cameraRotateAroundVideo=false',
    size: { width: 640, height: 360 },
  });
  await frames(bare.page, 180);
  const gaps = await bare.page.evaluate(() => {
    const gl = document.querySelector('canvas');
    const c = document.createElement('canvas');
    c.width = gl.width;
    c.height = gl.height;
    const ctx = c.getContext('2d');
    ctx.drawImage(gl, 0, 0);
    let best = 0;
    for (const fy of [0.3, 0.5, 0.7]) {
      const row = ctx.getImageData(0, Math.floor(fy * gl.height), gl.width, 1).data;
      const lum = [];
      for (let x = 0; x < gl.width; x++) lum.push(0.299 * row[4 * x] + 0.587 * row[4 * x + 1] + 0.114 * row[4 * x + 2]);
      let dips = 0;
      for (let x = 2; x < lum.length - 2; x++) {
        const around = Math.max(lum[x - 2], lum[x + 2]);
        if (around > 40 && lum[x] < around * 0.6 && lum[x] <= lum[x - 1] && lum[x] < lum[x + 1]) dips++;
      }
      best = Math.max(best, dips);
    }
    return best;
  });
  assert.ok(gaps >= 25 && gaps <= 60, `expected the LED grid's gaps along a row, found ${gaps}`);
  assert.deepEqual([...errors, ...bare.errors], []);
  await page.close();
  await bare.page.close();
});

test('the backdrop is dark in silence and bright under loud bass', { timeout: 300_000 }, async () => {
  const { page, errors } = await openStage(browser.context, server.url, { query: '?videoVisibility=0', levels: silence });
  await frames(page, 150);
  const quiet = await sampleRegion(page, WHOLE);
  await page.evaluate((list) => window.__setAudio(list), loudBass);
  await frames(page, 240);
  const loud = await sampleRegion(page, WHOLE);
  assert.ok(quiet.luminance < 3, `silence should leave the wall dark, luminance ${quiet.luminance}`);
  assert.ok(loud.luminance > quiet.luminance + 25, `loud bass should light the wall: ${quiet.luminance} → ${loud.luminance}`);
  // The bass colour at this sensitivity is the hot red-orange end of the palette.
  assert.ok(loud.r > loud.b, `expected warm colours, got r ${loud.r} b ${loud.b}`);
  assert.deepEqual(errors, []);
  await page.close();
});
