// NDI output end to end in headless Chromium: the output client on a test page captures a
// fixed WebGL picture, its worker converts it to UYVY, and the real frame server (sivra-headless
// with the stand-in NDI runtime) hands the frames on. What the runtime received, decoded back
// to RGB, must match the canvas; the overlay title must be in the picture; switching output
// off must stop the frames. Needs the native build and ports 9900 and 3000
// (run it inside scripts/isolated-run.sh when other tests share the machine).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from './browser.mjs';
import { testPages } from './builtPages.mjs';
import { missingNativeBuild, servePages, startFrameServer } from './outputsServer.mjs';

const missing = missingNativeBuild();
let pages;
let frameServer;
let server;
let browser;

before(async () => {
  if (missing) return;
  pages = testPages();
  frameServer = await startFrameServer();
  server = await servePages({ pages: pages.dir, dist: pages.dir, frameFile: frameServer.frameFile });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
  await frameServer?.close();
  pages?.dispose();
});

test('frames of the configured size reach the NDI runtime and match the canvas; the overlay shows; off stops them', { skip: missing ?? false, timeout: 300_000 }, async () => {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(`${server.url}/__harness/tests/e2e/harness/outputs.html?w=640&h=360`);
  const r = await page.evaluate(() => window.__runScenario('frames'));
  console.log(JSON.stringify(r));
  assert.deepEqual([r.plain.fourcc, r.plain.width, r.plain.height, r.plain.stride], ['UYVY', 640, 360, 1280]);
  // UYVY shares chroma between two pixels and rounds twice: a few levels off at most.
  assert.ok(r.plain.error.mean < 3 && r.plain.error.p99 <= 8, `decoded frame vs canvas: ${JSON.stringify(r.plain.error)}`);
  assert.equal(r.plain.titlePixels, 0, 'no overlay before one is set');
  assert.ok(r.overlay.titlePixels > 200, `title pixels in the frame: ${r.overlay.titlePixels}`);
  assert.equal(r.stopped.readBacksAfterOff, 0, 'the canvas was read back after output was switched off');
  assert.ok(r.stopped.settled, `frames kept arriving after output was switched off (${r.stopped.framesAfterOff} so far)`);
  assert.equal(r.status.ndiAvailable, true);
  assert.equal(r.status.sourceName, 'Tavrilume-SIVRA');
  assert.ok(r.stats.framesSent > 0);
  assert.deepEqual(errors, []);
  await page.close();
});
