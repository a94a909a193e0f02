// Measures the real time a page's frame callbacks take under the fixed frame clock of the
// end-to-end harness: one frame at a time, each after the browser's own next frame, so that
// software rendering falling behind does not stall the page's script and blur the measurement.
import { frames } from '../tests/e2e/visuals-harness.mjs';

export async function measureFrameCosts(page, measured, warmup = 180) {
  await frames(page, warmup, 12);
  // The longest frame from the page's first one on: entering the scene (compiles, uploads).
  const entryMax = await page.evaluate(() => Math.max(0, ...window.__frameCosts));
  await page.evaluate(() => (window.__frameCosts.length = 0));
  await page.evaluate(async (n) => {
    for (let i = 0; i < n; i++) {
      window.__frames(1);
      await window.__realFrame();
    }
  }, measured);
  const costs = (await page.evaluate(() => window.__frameCosts)).sort((a, b) => a - b);
  const mean = costs.reduce((s, v) => s + v, 0) / costs.length;
  const pct = (p) => costs[Math.min(costs.length - 1, Math.floor(p * costs.length))];
  return { frames: costs.length, mean, median: pct(0.5), p95: pct(0.95), max: costs.at(-1), entryMax };
}

export function formatCosts(c) {
  const entry = c.entryMax === undefined ? '' : `; longest frame since the page opened ${c.entryMax.toFixed(2)} ms`;
  return `mean ${c.mean.toFixed(2)} ms, median ${c.median.toFixed(2)} ms, p95 ${c.p95.toFixed(2)} ms, max ${c.max.toFixed(2)} ms (${c.frames} frames)${entry}`;
}
