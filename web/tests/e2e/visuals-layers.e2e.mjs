import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { writeFakeCameraClip } from './fakeCameraClip.mjs';
import { frames, openStage, sampleRegion, stageSuite, thumbDistance, untilClipShows } from './visuals-harness.mjs';
import { repeatUntil } from './until.mjs';

// The fake camera plays a clip whose left half is red and right half blue.
const work = mkdtempSync(join(tmpdir(), 'sivra-layers-'));
const { server, browser } = stageSuite({ browserOptions: () => ({ fakeVideoFile: writeFakeCameraClip(join(work, 'camera.y4m')) }) });
after(() => rmSync(work, { recursive: true, force: true }));

const WHOLE = { x0: 0, y0: 0, x1: 1, y1: 1 };

/** Frames until the player has decoded pictures of the clip, then a few more. */
/** Frames until the clip's pictures are on screen (not merely handed to the decoder), then 60 more. */
async function untilVideo(page) {
  await untilClipShows(page);
  await frames(page, 60);
}

/** Share of the canvas in strongly saturated colours: the clip's colour bars, not grey glow. */
async function saturatedShare(page) {
  return page.evaluate(() => {
    const gl = document.querySelector('canvas');
    const c = document.createElement('canvas');
    c.width = gl.width;
    c.height = gl.height;
    const ctx = c.getContext('2d');
    ctx.drawImage(gl, 0, 0);
    const d = ctx.getImageData(0, 0, c.width, c.height).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4) {
      const max = Math.max(d[i], d[i + 1], d[i + 2]);
      const min = Math.min(d[i], d[i + 1], d[i + 2]);
      if (max > 80 && max - min > 0.5 * max) n++;
    }
    return n / (d.length / 4);
  });
}

// The sphere small enough to be seen from outside, no model passing in front of it.
const SPHERE = '?currentTheme=sphere&shaderMode=sphere&cymaticScale=1&modelVisibility=0';

test('the "sphere" theme draws the sphere with the video on it', { timeout: 300_000 }, async () => {
  const withVideo = await openStage(browser.context, server.url, { query: `${SPHERE}&videoVisibility=1` });
  const bare = await openStage(browser.context, server.url, { query: `${SPHERE}&videoVisibility=0` });
  await untilVideo(withVideo.page);
  // The bare sphere has no clip to wait for.
  await frames(bare.page, 60);
  const shown = await saturatedShare(withVideo.page);
  const without = await saturatedShare(bare.page);
  // The sphere covers a good part of the view in the clip's bars; without the video it is only
  // its dim rim.
  assert.ok(shown > 0.08, `the sphere shows little of the clip: ${shown}`);
  assert.ok(without < shown / 4, `the bare sphere is as colourful as the one with video: ${without} vs ${shown}`);
  const before = await sampleRegion(withVideo.page, WHOLE);
  await frames(withVideo.page, 60);
  const later = await sampleRegion(withVideo.page, WHOLE);
  assert.ok(thumbDistance(before, later) > 2, 'the sphere stands still');
  assert.deepEqual([...withVideo.errors, ...bare.errors], []);
  await withVideo.page.close();
  await bare.page.close();
});

async function cameraId(page) {
  return page.evaluate(async () => {
    const s = await navigator.mediaDevices.getUserMedia({ video: true });
    for (const t of s.getTracks()) t.stop();
    const devices = await navigator.mediaDevices.enumerateDevices();
    return devices.find((d) => d.kind === 'videoinput').deviceId;
  });
}

/** Mean colour of the left and right thirds of the view, inside the plane's soft frame. */
async function halves(page) {
  const left = await sampleRegion(page, { x0: 0.15, y0: 0.3, x1: 0.4, y1: 0.7 });
  const right = await sampleRegion(page, { x0: 0.6, y0: 0.3, x1: 0.85, y1: 0.7 });
  return { left, right };
}

test('the webcam layer shows the camera over the whole view, mirrored by default', { timeout: 300_000 }, async () => {
  const probe = await openStage(browser.context, server.url, { query: '?shaderMode=snowflake' });
  const id = await cameraId(probe.page);
  await probe.page.close();
  assert.ok(id, 'the fake camera is not listed');

  // Only the webcam: no field (which also makes the layer fill the view), no video, no model.
  const base = `?shaderMode=snowflake&cymaticVisibility=0&videoVisibility=0&modelVisibility=0&webcamVisibility=1&webcamEnabled=true&webcamDeviceId=${encodeURIComponent(id)}`;
  const results = {};
  for (const mirror of [false, true]) {
    const { page, errors } = await openStage(browser.context, server.url, { query: `${base}&webcamMirror=${mirror}` });
    // The camera opens on the real clock; the frames run until its picture is up.
    await repeatUntil(
      () => frames(page, 6).then(() => halves(page)),
      (seen) => Math.max(seen.left.r, seen.left.b) >= 100,
    );
    await frames(page, 12);
    results[mirror] = await halves(page);
    assert.deepEqual(errors, []);
    await page.close();
  }
  const plain = results[false];
  assert.ok(plain.left.r > 100 && plain.left.r > 2 * plain.left.b, `left should be the camera's red: ${JSON.stringify(plain.left).slice(0, 80)}`);
  assert.ok(plain.right.b > 100 && plain.right.b > 2 * plain.right.r, `right should be the camera's blue: ${JSON.stringify(plain.right).slice(0, 80)}`);
  const mirrored = results[true];
  assert.ok(mirrored.left.b > 2 * mirrored.left.r && mirrored.right.r > 2 * mirrored.right.b, 'the mirrored camera is not swapped');
});

/** Share of the canvas in the fake camera's red-orange, a colour nothing else in these scenes has. */
async function cameraRedShare(page) {
  return page.evaluate(() => {
    const gl = document.querySelector('canvas');
    const c = document.createElement('canvas');
    c.width = gl.width;
    c.height = gl.height;
    const ctx = c.getContext('2d');
    ctx.drawImage(gl, 0, 0);
    const d = ctx.getImageData(0, 0, c.width, c.height).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i] > 120 && d[i] > 2.5 * d[i + 2] && d[i] > 1.5 * d[i + 1]) n++;
    return n / (d.length / 4);
  });
}

test('the sphere blends the webcam in beside the video', { timeout: 300_000 }, async () => {
  const probe = await openStage(browser.context, server.url, { query: '?shaderMode=snowflake' });
  const id = await cameraId(probe.page);
  await probe.page.close();
  const q = `${SPHERE}&videoVisibility=0&webcamVisibility=1&webcamDeviceId=${encodeURIComponent(id)}`;
  const { page, errors } = await openStage(browser.context, server.url, { query: `${q}&webcamEnabled=true` });
  const share = await repeatUntil(
    () => frames(page, 6).then(() => cameraRedShare(page)),
    (s) => s >= 0.01,
  );
  const off = await openStage(browser.context, server.url, { query: `${q}&webcamEnabled=false` });
  await frames(off.page, 120);
  const offShare = await cameraRedShare(off.page);
  assert.ok(share > 0.01, `no webcam on the sphere: ${share}`);
  assert.ok(offShare < share / 5, `the sphere is as red without the webcam: ${offShare} vs ${share}`);
  assert.deepEqual([...errors, ...off.errors], []);
  await page.close();
  await off.page.close();
});

test('a model address that cannot be loaded leaves the scene running and is reported once', { timeout: 300_000 }, async () => {
  for (const [what, url, route] of [
    ['missing', '/models/missing.glb', (page) => page.route('**/models/missing.glb', (r) => r.fulfill({ status: 404, body: 'Not Found' }))],
    ['not a GLB', '/models/garbage.glb', (page) => page.route('**/models/garbage.glb', (r) => r.fulfill({ status: 200, contentType: 'model/gltf-binary', body: Buffer.from('glTF-not-really-a-model-at-all') }))],
  ]) {
    const messages = [];
    const { page, errors } = await openStage(browser.context, server.url, {
      query: `?shaderMode=snowflake&videoVisibility=0&modelUrl=${encodeURIComponent(url)}`,
      route: async (p) => {
        p.on('console', (m) => messages.push(m.text()));
        await route(p);
      },
    });
    await frames(page, 60);
    const first = await sampleRegion(page, WHOLE);
    await frames(page, 60);
    const second = await sampleRegion(page, WHOLE);
    assert.ok(second.litFraction > 0.01 && second.luminance > 1, `${what}: the cone is gone: ${second.luminance}`);
    assert.ok(thumbDistance(first, second) > 0.2, `${what}: the scene stopped moving`);
    const reports = [...errors, ...messages].filter((m) => m.includes(url));
    assert.equal(reports.length, 1, `${what}: reported ${reports.length} times: ${reports.join(' | ')}`);
    await page.close();
  }
});
