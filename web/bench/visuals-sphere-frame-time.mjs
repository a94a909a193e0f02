// Script time per frame of the "sphere" theme with everything on it: the default clip on the
// sphere and on the plane above it, the webcam (Chromium's fake camera playing a generated
// clip) blended into the sphere, and the default model's point cloud. The scene stage at
// 1280 × 720 in headless Chromium, on the fixed frame clock with the recorded audio-levels.
// Run from web/: node bench/visuals-sphere-frame-time.mjs [frames]
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { writeFakeCameraClip } from '../tests/e2e/fakeCameraClip.mjs';
import { frames, launchBrowser, openStage, startServer } from '../tests/e2e/visuals-harness.mjs';
import { formatCosts, measureFrameCosts } from './frame-costs.mjs';

const measured = Number(process.argv[2] ?? 600);
const work = mkdtempSync(join(tmpdir(), 'sivra-sphere-bench-'));
const server = await startServer();
const browser = await launchBrowser({ fakeVideoFile: writeFakeCameraClip(join(work, 'camera.y4m'), { width: 640, height: 360 }) });
// A loaded machine serves the stage slowly.
browser.context.setDefaultNavigationTimeout(180_000);
try {
  const probe = await openStage(browser.context, server.url, { query: '?shaderMode=snowflake&modelUrl=' });
  const camera = await probe.page.evaluate(async () => {
    const s = await navigator.mediaDevices.getUserMedia({ video: true });
    for (const t of s.getTracks()) t.stop();
    return (await navigator.mediaDevices.enumerateDevices()).find((d) => d.kind === 'videoinput').deviceId;
  });
  await probe.page.close();
  const query = `?currentTheme=sphere&shaderMode=sphere&videoVisibility=1&webcamEnabled=true&webcamDeviceId=${encodeURIComponent(camera)}`;
  const { page } = await openStage(browser.context, server.url, { query, size: { width: 1280, height: 720 } });
  // Until the clip decodes and the webcam's texture is up, so both are part of every frame.
  for (let i = 0; i < 60 && (await page.evaluate(() => window.__decodedChunks?.length ?? 0)) === 0; i++) await frames(page, 6);
  for (let i = 0; i < 20; i++) {
    await frames(page, 6);
    await page.waitForTimeout(100);
  }
  const canvas = await page.evaluate(() => {
    const c = document.querySelector('canvas');
    return `${c.width}x${c.height}`;
  });
  console.log(`"sphere" with clip, webcam and model (canvas ${canvas}): ${formatCosts(await measureFrameCosts(page, measured))}`);
} finally {
  await browser.close();
  await server.close();
  rmSync(work, { recursive: true, force: true });
}
