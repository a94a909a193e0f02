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
  for (const [w, h] of [[1280, 720], [1920, 1080]]) {
    const browser = await launchBrowser({ viewport: { width: w, height: h } });
    try {
      const page = await browser.context.newPage();
      await page.goto(`${server.url}/__harness/tests/e2e/harness/outputs.html?w=${w}&h=${h}&scene=default`);
      const result = await page.evaluate(() => window.__runScenario('bench'));
      console.log(JSON.stringify(result));
      if (h === 1080) console.log(JSON.stringify(await page.evaluate(() => window.__runScenario('convert'))));
    } finally {
      await browser.close();
    }
  }
} finally {
  await server.close();
  await frameServer.close();
  rmSync(pages, { recursive: true, force: true });
}
