// What the performer sees in the first seconds of every launch, over a few launches: the window
// is dark from the moment it is mapped until the start screen draws (no light flash of the
// toolkit's or the web view's own background on a projector), and the start screen's video keeps
// moving over more than two passes of its clip (time advancing, never standing, and the window's
// pixels changing).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { join, resolve } from 'node:path';
import { launchApp } from './appDriver.mjs';
import { changedShare, screenRegion, startScreenShown } from './panelInput.mjs';

const repo = resolve(import.meta.dirname, '../../..');
const MAP_CAPTURE = process.env.SIVRA_MAP_CAPTURE ?? join(repo, 'build/bin/sivra-map-capture');
const LAUNCHES = 3;
// The toolkit's light window background (#f6f5f4) has a mean luminance of 245; the black start
// screen, with its clip at half opacity under dark gradients, measured at most 21. A capture at
// half the light background or above is a light flash.
const DARK_BELOW = 122;
// The clip is 8 s long: more than two passes.
const WATCH_PLAYED_S = 17;
// The longest the clip may stand while it should play, once it has started: the page brings a
// stalled element back after 3 s; one that stands this long is standing for good.
const STAND_LIMIT_MS = 8000;
// The picture is compared each time the clip has played this much further; a loaded machine
// can leave a look or two without a newly drawn frame, a picture standing over this much of the
// clip is not moving.
const PICTURE_EVERY_S = 2;
const PICTURE_STANDS_S = 5;

/** Starts the capture tool and resolves once it watches the screen. */
async function startMapCapture() {
  const tool = spawn(MAP_CAPTURE, ['SIVRA'], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: tool.stdout })[Symbol.asyncIterator]();
  const first = await lines.next();
  assert.equal(first.value, 'ready', 'the capture tool did not start');
  return {
    /** Ends the captures; what they saw. */
    async stop() {
      tool.stdin.write('stop\n');
      const summary = await lines.next();
      assert.ok(!summary.done, 'the capture tool ended without a summary');
      tool.stdin.end();
      return JSON.parse(summary.value);
    },
    kill: () => tool.kill(),
  };
}

/** Counts, in the page, how far the start screen's clip has played and how long it stood. */
const WATCH_CLIP = `(() => {
  const v = document.querySelector('video');
  const w = (window.__clipWatch = { played: 0, stand: 0, longest: 0, state: null });
  let last = v.currentTime;
  let moved = performance.now();
  setInterval(() => {
    const now = performance.now();
    const t = v.currentTime;
    // At 0 the clip is still loading, which takes long on a loaded machine; once past it, it has
    // begun to play (and may stall at its very first frames).
    if (t === 0 && !w.state) {
      moved = now;
      return;
    }
    if (t !== last) {
      if (t > last) w.played += t - last;
      last = t;
      moved = now;
    } else if (v.paused || v.seeking) moved = now;
    w.stand = now - moved;
    w.longest = Math.max(w.longest, w.stand);
    w.state = { currentTime: t, paused: v.paused, seeking: v.seeking, readyState: v.readyState };
  }, 100);
  return true;
})()`;

async function oneLaunch(launch) {
  const capture = await startMapCapture();
  let app;
  try {
    app = await launchApp();
    const page = await app.page('index.html', 180_000);
    await startScreenShown(page);
    const seen = await capture.stop();
    const light = seen.series.filter(([, mean]) => mean >= DARK_BELOW);
    console.log(`launch ${launch}: ${seen.captures} captures from ${seen.firstMs} ms to ${seen.lastMs} ms after the map; ` +
      `brightest ${seen.brightest?.mean} at ${seen.brightest?.ms} ms`);
    assert.ok(seen.mapped, 'the capture tool saw no window of the application mapped');
    assert.ok(seen.captures > 0, 'no capture of the window');
    assert.equal(light.length, 0, `launch ${launch}: ${light.length} of ${seen.captures} captures before the start screen drew ` +
      `were light, from ${light[0]?.[0]} ms to ${light.at(-1)?.[0]} ms after the map (brightest ${seen.brightest?.mean})`);

    // The clip fills the window, under the text.
    const region = app.windowOrigin();
    await page.waitFor('document.querySelector("video") !== null', 60_000, 'the start screen\'s clip');
    await page.evaluate(WATCH_CLIP);
    let picture = screenRegion(region);
    let pictureAt = 0;
    let sameSince = null;
    for (;;) {
      const clip = await page.waitFor(`window.__clipWatch.state && (window.__clipWatch.played >= ${pictureAt + PICTURE_EVERY_S}
        || window.__clipWatch.longest >= ${STAND_LIMIT_MS}) && window.__clipWatch`, 120_000, 'the clip to play on or stand');
      assert.ok(clip.longest < STAND_LIMIT_MS,
        `launch ${launch}: the start screen's clip stood still for ${Math.round(clip.longest)} ms after ${clip.played.toFixed(1)} s ` +
        `played: ${JSON.stringify(clip.state)}`);
      const now = screenRegion(region);
      if (changedShare(picture, now) > 0.01) sameSince = null;
      else sameSince ??= pictureAt;
      assert.ok(sameSince === null || clip.played - sameSince < PICTURE_STANDS_S,
        `launch ${launch}: the window's picture stayed the same from ${sameSince?.toFixed(1)} s to ${clip.played.toFixed(1)} s of the clip`);
      picture = now;
      pictureAt = clip.played;
      if (clip.played >= WATCH_PLAYED_S) break;
    }
  } finally {
    capture.kill();
    await app?.close();
  }
}

test(`in ${LAUNCHES} launches the window is dark from its map to the start screen, whose clip keeps moving`, { timeout: 900_000 }, async () => {
  for (let launch = 1; launch <= LAUNCHES; launch++) await oneLaunch(launch);
});
