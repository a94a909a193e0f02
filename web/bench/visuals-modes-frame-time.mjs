// Script time per frame of the mode scenes (spectrum floor and wall, image backdrop, tunnel, vortex): the
// scene stage at 1280 × 720 in headless Chromium, driven by the recorded audio-levels stream
// on the fixed frame clock, each mode with its theme's picture and defaults otherwise.
// Run from web/: node bench/visuals-modes-frame-time.mjs [frames] [mode...]
import { launchBrowser, openStage, startServer } from '../tests/e2e/visuals-harness.mjs';
import { formatCosts, measureFrameCosts } from './frame-costs.mjs';

const measured = Number(process.argv[2] ?? 600);
const modes = [
  ['floor', 'shaderMode=floor&currentTheme=christmas-floor'],
  ['wall', 'shaderMode=wall'],
  ['image', 'shaderMode=image&currentTheme=tavrilume'],
  ['tunnel', 'shaderMode=tunnel&currentTheme=tunnel'],
  ['vortex', 'shaderMode=vortex&currentTheme=vortex'],
].filter(([mode]) => process.argv.length <= 3 || process.argv.slice(3).includes(mode));
const server = await startServer();
const browser = await launchBrowser();
try {
  for (const [mode, query] of modes) {
    const { page } = await openStage(browser.context, server.url, { query: `?${query}`, size: { width: 1280, height: 720 } });
    const canvas = await page.evaluate(() => {
      const c = document.querySelector('canvas');
      return `${c.width}x${c.height}`;
    });
    console.log(`"${mode}" (canvas ${canvas}): ${formatCosts(await measureFrameCosts(page, measured))}`);
    await page.close();
  }
} finally {
  await browser.close();
  await server.close();
}
