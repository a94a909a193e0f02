// Main-thread script time per frame of the application page after "Start My Visuals": the
// default scene (LED wall with the default clip) at 1280 × 720 in headless Chromium, driven
// by the recorded audio-levels stream and the fixed frame clock of the end-to-end tests. Software rendering makes GPU time meaningless
// here; what is measured is the real time the page's frame callbacks take (scene update, audio
// engine, player tick, WebGL command submission), next to Chromium's main-thread task time.
// Run from web/: node bench/visuals-frame-time.mjs [frames] [--panel=open|collapsed]
// (--panel: the control panel open on its Audio section with the meters running, or collapsed).
import { frames, launchBrowser, openApp, startServer } from '../tests/e2e/visuals-harness.mjs';

const positional = process.argv.slice(2).filter((a) => !a.startsWith('--'));
const measured = Number(positional[0] ?? 600);
const panel = process.argv.find((a) => a.startsWith('--panel='))?.slice('--panel='.length) ?? 'as-is';
const server = await startServer();
const browser = await launchBrowser();
try {
  const { page } = await openApp(browser.context, server.url, { size: { width: 1280, height: 720 } });
  if (panel === 'open') await page.locator('[data-section="Audio"] > button').click();
  if (panel === 'collapsed') await page.locator('button[title="Hide Panel"]').click();
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  // Warm-up: shader compilation, the player's first decode, the engine's smoothing.
  await frames(page, 180, 12);
  await page.evaluate(() => (window.__frameCosts.length = 0));
  const metric = async (name) => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === name).value;
  const task0 = await metric('TaskDuration');
  // One frame at a time, each after the browser's own next frame, so that software
  // rendering falling behind does not stall the page's script and blur the measurement.
  await page.evaluate(async (n) => {
    for (let i = 0; i < n; i++) {
      window.__frames(1);
      await window.__realFrame();
    }
  }, measured);
  const task1 = await metric('TaskDuration');
  const costs = (await page.evaluate(() => window.__frameCosts)).sort((a, b) => a - b);
  const mean = costs.reduce((s, v) => s + v, 0) / costs.length;
  const pct = (p) => costs[Math.min(costs.length - 1, Math.floor(p * costs.length))];
  const canvas = await page.evaluate(() => {
    const c = document.querySelector('[data-testid="scene-container"] canvas');
    return `${c.width}x${c.height}`;
  });
  console.log(`application page, default theme (LED wall) with the default clip, canvas ${canvas}, ${costs.length} frames, panel ${panel}`);
  console.log(
    `frame callbacks: mean ${mean.toFixed(2)} ms, median ${pct(0.5).toFixed(2)} ms, p95 ${pct(0.95).toFixed(2)} ms, ` +
      `p99 ${pct(0.99).toFixed(2)} ms, max ${costs.at(-1).toFixed(2)} ms`,
  );
  console.log(`Chromium TaskDuration per frame (includes the harness's own calls): ${(((task1 - task0) * 1000) / measured).toFixed(2)} ms`);
} finally {
  await browser.close();
  await server.close();
}
