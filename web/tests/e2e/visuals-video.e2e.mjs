import { test } from 'node:test';
import assert from 'node:assert/strict';
import { frames, openStage, sampleRegion, stageSuite, thumbDistance } from './visuals-harness.mjs';
import { repeatUntil } from './until.mjs';

const { server, browser } = stageSuite();

// Only the video screen: no LED pixels, full opacity, a steady size and no turning.
const VIDEO_ONLY = '?cymaticVisibility=0&videoVisibility=1&energyZoom=false&cameraRotateAroundVideo=false&videoEdgeSoftness=0';
const CENTRE = { x0: 0.25, y0: 0.2, x1: 0.75, y1: 0.8 };
const CLIP_US = 3_000_000;

test('the WebCodecs player shows the default clip, moves on with time and loops', { timeout: 300_000 }, async () => {
  const { page, errors } = await openStage(browser.context, server.url, { query: VIDEO_ONLY });
  assert.match(await page.evaluate(() => window.__stage.videoUrl), /\/videos\/tavrilume-girl\.mp4$/);
  // On a busy machine the player can take many seconds of real time to come up: frames run until it decodes.
  await repeatUntil(
    () => frames(page, 6).then(() => page.evaluate(() => window.__decodedChunks.length)),
    (decoded) => decoded > 0,
  );
  await frames(page, 30);
  const early = await sampleRegion(page, CENTRE);
  await frames(page, 60);
  const later = await sampleRegion(page, CENTRE);
  assert.ok(early.litFraction > 0.5, `video region is dark: ${early.litFraction}`);
  assert.ok(thumbDistance(early, later) > 4, `the picture did not change: ${thumbDistance(early, later)}`);
  // The clip decodes to I420: its pictures reach the screen as plane copies, never drawn
  // (frames run in bursts here, so one copy per burst or so finishes).
  const paths = await page.evaluate(() => ({ copies: window.__frameCopies, draws: window.__frameDraws }));
  assert.ok(paths.copies > 5 && paths.draws === 0, `pictures copied ${paths.copies}, drawn ${paths.draws}`);

  await frames(page, 150); // past the end of the 3 s clip
  const chunks = await page.evaluate(() => window.__decodedChunks);
  const end = chunks.findIndex((ts) => ts >= CLIP_US - 200_000);
  assert.ok(end >= 0, 'never decoded the end of the clip');
  assert.ok(chunks.slice(end).includes(0), 'decoding did not start over from the first frame');
  assert.ok((await page.evaluate(() => window.__decoderResets)) >= 1);
  const afterLoop = [];
  for (let i = 0; i < 4; i++) {
    await frames(page, 20);
    afterLoop.push(await sampleRegion(page, CENTRE));
  }
  const moved = Math.max(...afterLoop.slice(1).map((p) => thumbDistance(afterLoop[0], p)));
  assert.ok(moved > 4, `playback froze after the loop: ${moved}`);
  assert.deepEqual(errors, []);
  await page.close();
});

test('without WebCodecs the video element path still shows the clip', { timeout: 300_000 }, async () => {
  const { page, errors } = await openStage(browser.context, server.url, { query: VIDEO_ONLY, withoutWebCodecs: true });
  assert.equal(await page.evaluate(() => typeof window.VideoDecoder), 'undefined');
  // The element plays on the real clock; draw frames while it does, each picture once the
  // one before has changed (a busy machine plays slowly).
  const pictures = [await repeatUntil(() => frames(page, 6).then(() => sampleRegion(page, CENTRE)), (p) => p.litFraction > 0.5)];
  for (let i = 1; i < 4; i++) {
    pictures.push(await repeatUntil(() => frames(page, 6).then(() => sampleRegion(page, CENTRE)), (p) => thumbDistance(pictures.at(-1), p) > 2));
  }
  assert.ok(pictures.at(-1).litFraction > 0.5, `video region is dark: ${pictures.at(-1).litFraction}`);
  const changes = pictures.slice(1).map((p, i) => thumbDistance(pictures[i], p));
  assert.ok(changes.every((d) => d > 2), `the picture should keep changing, changes ${changes}`);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a missing manifest leaves the library empty and the scene running', { timeout: 300_000 }, async () => {
  const { page, errors } = await openStage(browser.context, server.url, {
    route: (p) => p.route('**/videos/manifest.json', (r) => r.fulfill({ status: 404, body: 'not found' })),
  });
  const stage = await page.evaluate(() => window.__stage);
  assert.deepEqual(stage, { libraryLoading: false, libraryPaths: [], videoUrl: null });
  await frames(page, 120);
  const first = await sampleRegion(page, { x0: 0, y0: 0, x1: 1, y1: 1 });
  await frames(page, 20);
  const second = await sampleRegion(page, { x0: 0, y0: 0, x1: 1, y1: 1 });
  assert.ok(first.litFraction > 0.2, `scene is dark: ${first.litFraction}`);
  assert.ok(thumbDistance(first, second) > 1, 'the scene stopped moving');
  assert.deepEqual(errors, []);
  await page.close();
});
