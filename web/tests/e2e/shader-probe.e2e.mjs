import { test } from 'node:test';
import assert from 'node:assert/strict';
import { harnessPage, stageSuite } from './visuals-harness.mjs';

const { server, browser } = stageSuite();

const NINE = [
  'SnowflakeMaterial',
  'RedParticleMaterial',
  'SpiralMaterial',
  'VortexMaterial',
  'SphereMaterial',
  'VideoOverlayMaterial',
  'ImageBackgroundMaterial',
  'FloorCymaticMaterial',
  'WallCymaticMaterial',
];

async function probe() {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(harnessPage(server.url, 'harness/shader-probe.html'), { timeout: 120_000 });
  await page.waitForFunction(() => window.__probeReport !== undefined, null, { timeout: 60_000, polling: 100 });
  const report = await page.evaluate(() => window.__probeReport);
  await page.close();
  return { report, errors };
}

test('every registered material compiles and links in WebGL 2, and draws its formula', { timeout: 300_000 }, async () => {
  const { report, errors } = await probe();
  assert.equal(report.error, undefined, report.error);
  assert.equal(report.webgl2, true);
  const names = report.compile.map((c) => c.name);
  for (const name of [...NINE, 'TunnelTubeMaterial', 'TunnelDiscMaterial', 'VortexVideoSphereMaterial']) {
    assert.ok(names.includes(name), `${name} was not probed`);
  }
  for (const c of report.compile) assert.ok(c.ok, `${c.name} failed to build:\n${c.log}`);
  const wrong = report.pixels.filter((p) => !p.ok);
  assert.deepEqual(
    wrong.map((p) => `${p.name} ${p.label} at ${p.pixel}: got ${p.got.map((v) => v.toFixed(4))} want ${p.want.map((v) => v.toFixed(4))}`),
    [],
  );
  assert.deepEqual(errors, []);
});
