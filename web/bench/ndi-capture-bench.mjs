// NDI output in headless Chromium with the default scene: worker time per frame (read-back and
// UYVY conversion), frames delivered to the NDI runtime per second and the output's added
// main-thread script time per rendered frame, at 1280x720 and 1920x1080. Uses the frame
// server of sivra-headless with the stand-in NDI runtime (build first); needs ports 9900 and
// 3000, so run it inside /work/bin/netns-run on a shared machine:
//   cd web && node bench/ndi-capture-bench.mjs [seconds]
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser } from '../tests/e2e/browser.mjs';
import { buildPages, missingNativeBuild, servePages, startFrameServer } from '../tests/e2e/outputsServer.mjs';

const missing = missingNativeBuild();
if (missing) {
  console.error(missing);
  process.exit(1);
}
const pages = mkdtempSync(join(tmpdir(), 'sivra-ndi-bench-'));
buildPages(pages);
const frameServer = await startFrameServer();
const server = await servePages({ pages, dist: pages, frameFile: frameServer.frameFile });
try {
  // The default scene at both sizes; then the cheap test pattern at 1080p, where the worker's
  // own time is not crowded out by rendering.
  for (const [w, h, scene] of [[1280, 720, 'default'], [1920, 1080, 'default'], [1920, 1080, 'pattern']]) {
    const browser = await launchBrowser({ viewport: { width: w, height: h } });
    try {
      const page = await browser.context.newPage();
      await page.goto(`${server.url}/__harness/tests/e2e/harness/outputs.html?w=${w}&h=${h}&scene=${scene}`);
      const result = await page.evaluate(() => window.__runScenario('bench'));
      console.log(JSON.stringify({ ...result, scene }));
      if (h === 1080 && scene === 'default') console.log(JSON.stringify(await page.evaluate(() => window.__runScenario('convert'))));
    } finally {
      await browser.close();
    }
  }
} finally {
  await server.close();
  await frameServer.close();
  rmSync(pages, { recursive: true, force: true });
}
