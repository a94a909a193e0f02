// Script time per frame that the holographic post chain and the kick flashes add: the scene
// stage at 1280 × 720 in headless Chromium with the recorded audio stream, measured with each
// switched off and on in turn (same mode, same frames).
// Run from web/: node bench/visuals-post-frame-time.mjs [frames] [shaderMode]
import { launchBrowser, openStage, startServer } from '../tests/e2e/visuals-harness.mjs';
import { formatCosts, measureFrameCosts } from './frame-costs.mjs';

const measured = Number(process.argv[2] ?? 600);
const mode = process.argv[3] ?? 'ledWall';
const server = await startServer();
const browser = await launchBrowser();
const variants = [
  ['no flashes, no chain', 'pulseEnabled=false&holographicEnabled=false'],
  ['flashes', 'pulseEnabled=true&holographicEnabled=false'],
  ['flashes and chain ("ultra")', 'pulseEnabled=true&holographicEnabled=true'],
  ['flashes and chain ("balanced")', 'pulseEnabled=true&holographicEnabled=true&performancePreset=balanced'],
];
try {
  const results = [];
  for (const [name, query] of variants) {
    const { page } = await openStage(browser.context, server.url, { query: `?shaderMode=${mode}&${query}`, size: { width: 1280, height: 720 } });
    const c = await measureFrameCosts(page, measured);
    results.push(c);
    console.log(`"${mode}", ${name}: ${formatCosts(c)}`);
    await page.close();
  }
  console.log(`added by the flashes: ${(results[1].mean - results[0].mean).toFixed(2)} ms; by the chain: ${(results[2].mean - results[1].mean).toFixed(2)} ms ("ultra"), ${(results[3].mean - results[1].mean).toFixed(2)} ms ("balanced")`);
} finally {
  await browser.close();
  await server.close();
}
