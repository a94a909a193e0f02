// The spectrum floor, the spectrum wall and the image backdrop in the browser, driven by the
// recorded audio-levels stream on the fixed frame clock.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { frames, openStage, recordedLevels, sampleRegion, stageSuite, thumbDistance } from './visuals-harness.mjs';

const output = process.env.SIVRA_E2E_OUTPUT ?? join(tmpdir(), 'sivra-e2e-output');
mkdirSync(output, { recursive: true });

const { server, browser } = stageSuite();

const WHOLE = { x0: 0, y0: 0, x1: 1, y1: 1 };
// No video: what is measured is the mode's own surface.
const MODES = {
  floor: '?shaderMode=floor&currentTheme=christmas-floor&videoVisibility=0',
  wall: '?shaderMode=wall&videoVisibility=0',
  image: '?shaderMode=image&currentTheme=tavrilume&videoVisibility=0',
};

const bassStream = (bass) =>
  Array.from({ length: 60 }, () => ({
    bass,
    mid: 0.3 * bass,
    high: 0.1 * bass,
    energy: 0.6 * bass,
    kick: false,
    kick_intensity: 0,
    click: false,
    click_intensity: 0,
  }));

test('floor, wall and image each draw their own lit picture', { timeout: 300_000 }, async () => {
  const seen = {};
  for (const [mode, query] of Object.entries(MODES)) {
    const { page, errors } = await openStage(browser.context, server.url, { query, levels: recordedLevels });
    await frames(page, 150);
    seen[mode] = await sampleRegion(page, WHOLE);
    await page.screenshot({ path: join(output, `stage-${mode}.png`) });
    assert.deepEqual(errors, [], mode);
    await page.close();
  }
  for (const [mode, s] of Object.entries(seen)) {
    assert.ok(s.litFraction > 0.15, `${mode} is mostly blank: lit ${s.litFraction.toFixed(3)}, luminance ${s.luminance.toFixed(1)}`);
  }
  for (const [a, b] of [
    ['floor', 'wall'],
    ['floor', 'image'],
    ['wall', 'image'],
  ]) {
    const d = thumbDistance(seen[a], seen[b]);
    assert.ok(d > 10, `${a} and ${b} look alike: thumbnail distance ${d.toFixed(1)}`);
  }
});

test('louder bass makes the floor brighter', { timeout: 300_000 }, async () => {
  // A floor of natural size, seen from the resting camera, below saturation: the whole
  // landscape is in view and its heights follow the bass.
  const query = `${MODES.floor}&cymaticScale=1&cymaticWidth=1&cameraRotateAroundVideo=false&audioSensitivity=1`;
  const luminance = {};
  for (const bass of [20, 90]) {
    const { page, errors } = await openStage(browser.context, server.url, { query, levels: bassStream(bass) });
    await frames(page, 150);
    luminance[bass] = (await sampleRegion(page, WHOLE)).luminance;
    assert.deepEqual(errors, []);
    await page.close();
  }
  assert.ok(luminance[90] > luminance[20] + 6, `bass 20 → ${luminance[20].toFixed(1)}, bass 90 → ${luminance[90].toFixed(1)}`);
});
