// The tunnel and vortex modes with the recorded audio stream and the fixed frame clock, and
// the camera ring with Chromium's fake camera.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { frames, openStage, recordedLevels, sampleRegion, silence, stageSuite, thumbDistance } from './visuals-harness.mjs';
import { repeatUntil } from './until.mjs';

const { server, browser } = stageSuite();

const WHOLE = { x0: 0, y0: 0, x1: 1, y1: 1 };
// With the energy zoom on, the loud recorded stream grows the far vortex sphere around the
// camera, which then sees only its inside (not drawn); the zoom stays off where spheres are compared.
const VORTEX = '?shaderMode=vortex&energyZoom=false';
const TUNNEL = '?shaderMode=tunnel';

test('"tunnel" and "vortex" draw lit pictures that differ from each other', { timeout: 300_000 }, async () => {
  const shots = {};
  for (const query of [TUNNEL, VORTEX]) {
    // The clip is hidden: how much of the picture it lights depends on which of its pictures the
    // decoder has reached, which the frame clock does not fix (its dark scenes left the vortex at
    // a lit share of 0.22 in one run and above 0.3 in another). Without it, the modes' own drawing
    // on the recorded stream is the same in every run.
    const { page, errors } = await openStage(browser.context, server.url, { query: `${query}&videoVisibility=0` });
    await frames(page, 180);
    shots[query] = await sampleRegion(page, WHOLE);
    assert.ok(shots[query].litFraction > 0.1, `${query}: blank, lit fraction ${shots[query].litFraction}`);
    assert.deepEqual(errors, []);
    await page.close();
  }
  const d = thumbDistance(shots[TUNNEL], shots[VORTEX]);
  assert.ok(d > 15, `the two modes look alike, distance ${d}`);
});

// Silence, then the first beat of the recording (a kick and its decay), then silence.
const oneKick = [...silence, ...silence.slice(0, 30), ...recordedLevels.slice(0, 20), ...silence, ...silence, ...silence];
const KICK_FRAME = 90;

test('a kick sets off the tunnel\'s pulse and shockwave', { timeout: 300_000 }, async () => {
  // The clip is hidden so that both runs draw the same frames; only the kick response differs.
  const run = async (pulse) => {
    const { page, errors } = await openStage(browser.context, server.url, {
      query: `${TUNNEL}&videoVisibility=0&energyZoom=false&bounce=${pulse}`,
      levels: oneKick,
    });
    await frames(page, KICK_FRAME - 1);
    const before = await sampleRegion(page, WHOLE);
    await frames(page, 15);
    const after = await sampleRegion(page, WHOLE);
    await page.close();
    assert.deepEqual(errors, []);
    return { before, after };
  };
  const on = await run(true);
  const off = await run(false);
  assert.ok(thumbDistance(on.before, off.before) < 1, `the runs differ before the kick: ${thumbDistance(on.before, off.before)}`);
  const d = thumbDistance(on.after, off.after);
  assert.ok(d > 5, `the kick pulse changed nothing, distance ${d}`);
  assert.ok(on.after.luminance > off.after.luminance, `the pulse should brighten the tube: ${on.after.luminance} vs ${off.after.luminance}`);
});

test('the camera ring shows the fake camera on a sphere', { timeout: 300_000 }, async () => {
  const { page, errors } = await openStage(browser.context, server.url, { query: '?shaderMode=allCamera&cameraRotateAroundVideo=false' });
  // Cameras deliver on the real clock, and the picture can be lit (grey) before the first camera
  // frame lands on the spheres: wait for the camera's own colour, not for light.
  const green = (s) => s.g > s.r && s.g > s.b;
  const shot = await repeatUntil(
    () => frames(page, 6).then(() => sampleRegion(page, WHOLE)),
    (s) => s.litFraction > 0.2 && green(s),
  );
  assert.ok(shot.litFraction > 0.2, `no camera sphere: lit fraction ${shot.litFraction}`);
  // Chromium's fake camera is green.
  assert.ok(green(shot), `expected the fake camera's green, got ${shot.r} ${shot.g} ${shot.b}`);
  assert.deepEqual(errors, []);
  await page.close();
});
