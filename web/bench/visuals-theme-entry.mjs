// The longest frame on entering each of the seven themes, the way a performer steps through
// them: one scene stage at 1280 × 720 in headless Chromium with the default settings (the
// model's point cloud included), on the fixed frame clock with the recorded audio-levels.
// Each theme is selected on the running scene; its first frames are timed one at a time, each
// after the browser's own next frame. A first pass enters every theme once (what a show does
// first); a second pass steps through them again.
// Run from web/: node bench/visuals-theme-entry.mjs [frames per theme]
import { frames, launchBrowser, openStage, startServer } from '../tests/e2e/visuals-harness.mjs';

const perTheme = Number(process.argv[2] ?? 90);
const server = await startServer();
const browser = await launchBrowser();
try {
  // A loaded machine serves the stage slowly.
  browser.context.setDefaultNavigationTimeout(180_000);
  const { page } = await openStage(browser.context, server.url, { size: { width: 1280, height: 720 } });
  await frames(page, 120, 12);
  const themes = await page.evaluate(() => window.__themes);
  for (const pass of ['first entry', 'second entry']) {
    for (const theme of themes) {
      await page.evaluate((id) => window.__selectTheme(id), theme);
      const costs = await page.evaluate(async (n) => {
        window.__frameCosts.length = 0;
        for (let i = 0; i < n; i++) {
          window.__frames(1);
          await window.__realFrame();
        }
        return window.__frameCosts.slice();
      }, perTheme);
      const longest = Math.max(...costs);
      const at = costs.indexOf(longest);
      const mean = costs.reduce((s, v) => s + v, 0) / costs.length;
      console.log(`${pass}, "${theme}": longest frame ${longest.toFixed(1)} ms (frame ${at + 1} of ${costs.length}), mean ${mean.toFixed(2)} ms`);
    }
  }
} finally {
  await browser.close();
  await server.close();
}
