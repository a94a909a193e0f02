// Measures the audio engine's per-frame cost in headless Chromium and prints it.
//   node bench/run-engine-bench.mjs      (npm run bench)
import { execFileSync } from 'node:child_process';
import { resolve } from 'node:path';
import { launchBrowser } from '../tests/e2e/browser.mjs';
import { serve } from '../tests/e2e/serve.mjs';

const web = resolve(import.meta.dirname, '..');
const out = resolve(web, 'test-results/harness');
execFileSync('npx', ['vite', 'build', '--config', 'tests/e2e/harness.config.ts'], {
  cwd: web,
  stdio: 'inherit',
  env: { ...process.env, HARNESS_OUT_DIR: out },
});
const server = await serve({ '/__harness/': out });
const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  await page.goto(`${server.url}/__harness/bench/engine-bench.html`);
  await page.waitForFunction(() => window.__benchResult !== undefined, null, { timeout: 120_000 });
  const results = await page.evaluate(() => window.__benchResult);
  const version = browser.context.browser()?.version() ?? 'chromium';
  for (const r of results) {
    console.log(`${r.name}: ${r.nsPerFrame} ns/frame (${(r.nsPerFrame / 1000).toFixed(2)} µs), ` +
      `with payload synthesis ${r.nsPerFrameWithPayload} ns/frame (medians of 7 rounds, ${r.frames} frames in all); Chromium ${version}`);
  }
} finally {
  await browser.close();
  await server.close();
}
