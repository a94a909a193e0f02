import { test } from 'node:test';
import assert from 'node:assert/strict';
import { harnessPage, stageSuite } from './visuals-harness.mjs';

const { server, browser } = stageSuite();

test('decoded planes convert to the frame colours in every colour space, size and layout', { timeout: 300_000 }, async () => {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(harnessPage(server.url, 'harness/video-planes.html'));
  await page.waitForFunction(() => window.__probeResults !== undefined, null, { timeout: 60_000 });
  const results = await page.evaluate(() => window.__probeResults);
  assert.ok(Array.isArray(results), `probe failed: ${JSON.stringify(results)}`);
  assert.ok(results.length >= 8);
  for (const r of results) {
    assert.equal(r.engineFault, undefined, `${r.name}: Chromium's own copy of the frame is wrong`);
    assert.ok(r.maxError <= 2, `${r.name}: off by ${r.maxError}/255 ${JSON.stringify(r.worst)} ${r.error ?? ''}`);
  }
  assert.deepEqual(errors, []);
  await page.close();
});
