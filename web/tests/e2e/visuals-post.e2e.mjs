// Kick flashes and the holographic post chain over the scene, with the recorded audio stream
// and the fixed frame clock.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { frames, openStage, sampleRegion, stageSuite, thumbDistance } from './visuals-harness.mjs';

const { server, browser } = stageSuite();

const WHOLE = { x0: 0, y0: 0, x1: 1, y1: 1 };

/**
 * Whole-picture luminance and the level of its dark parts (the 12th darkest of 256 cells),
 * frame by frame. A flash is additive over the whole screen, so it lifts the dark parts too.
 */
async function trace(page, n) {
  const out = [];
  for (let f = 0; f < n; f++) {
    await page.evaluate(() => window.__frames(1));
    const s = await sampleRegion(page, WHOLE);
    out.push({ luminance: s.luminance, dark: [...s.thumb].sort((a, b) => a - b)[12] });
  }
  return out;
}

for (const mode of ['ledWall', 'floor']) {
  test(`a kick flashes the picture in "${mode}"`, { timeout: 300_000 }, async () => {
    const run = async (query) => {
      const { page, errors } = await openStage(browser.context, server.url, { query: `?shaderMode=${mode}${query}` });
      await frames(page, 60);
      // The recorded stream has a kick about every half second.
      const t = await trace(page, 45);
      await page.close();
      return { t, errors };
    };
    const on = await run('');
    const off = await run('&pulseEnabled=false');
    // Same stream, same frames: only the pulse differs. A flash frame rises well above the one
    // before it, dark parts included, where the run without the pulse does not.
    const rise = (t, i, key) => t[i][key] - t[i - 1][key];
    const flashes = on.t
      .map((_, i) => i)
      .filter((i) => i > 0 && rise(on.t, i, 'luminance') > 10 && rise(on.t, i, 'dark') > 10 && rise(on.t, i, 'dark') > rise(off.t, i, 'dark') + 10);
    const show = (t) => t.map((s) => `${s.luminance.toFixed(0)}/${s.dark.toFixed(0)}`).join(' ');
    assert.ok(flashes.length > 0, `no frame brighter than the one before it:\n with pulse ${show(on.t)}\n without ${show(off.t)}`);
    assert.deepEqual([...on.errors, ...off.errors], []);
  });
}

test('the holographic chain changes the picture, and the performance preset leaves it out', { timeout: 300_000 }, async () => {
  // The floor draws nothing of the clip, whose decoder gets a different way by a given frame from
  // run to run (the LED wall's pixels show it even with the clip layer hidden).
  const shot = async (query) => {
    const { page, errors } = await openStage(browser.context, server.url, { query: `${query}&shaderMode=floor&videoVisibility=0` });
    await frames(page, 120);
    const s = await sampleRegion(page, WHOLE);
    // What the picture was drawn with, for a failure to say which shot was off.
    s.drawn = await page.evaluate(() => {
      const canvas = document.querySelector('canvas');
      const gl = canvas.getContext('webgl2') ?? canvas.getContext('webgl');
      return `${canvas.width}x${canvas.height}${gl?.isContextLost() ? ' context lost' : ''}, preparing ${canvas.dataset.preparing ?? 0}`;
    });
    await page.close();
    assert.deepEqual(errors, []);
    return s;
  };
  const show = (...shots) => shots.map((s) => `luminance ${s.luminance.toFixed(1)} (${s.drawn})`).join('; ');
  const plain = await shot('?holographicEnabled=false');
  const holo = await shot('?holographicEnabled=true');
  const d = thumbDistance(plain, holo);
  assert.ok(d > 10, `the chain should change the picture, distance ${d}: ${show(plain, holo)}`);
  const perfPlain = await shot('?holographicEnabled=false&performancePreset=performance');
  const perfHolo = await shot('?holographicEnabled=true&performancePreset=performance');
  const dp = thumbDistance(perfPlain, perfHolo);
  assert.ok(dp < 4, `"performance" draws no post-processing, distance ${dp}: ${show(perfPlain, perfHolo)}`);
});
