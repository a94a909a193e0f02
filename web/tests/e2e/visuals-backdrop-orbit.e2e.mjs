// The image backdrop and the spectrum wall over a full camera orbit: at every sampled angle
// the backdrop covers a visible share of the frame. Only the backdrop draws light here (no
// cymatic cone, model, video or flashes), on the fixed frame clock.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { frames, launchBrowser, openStage, sampleRegion, startServer } from './visuals-harness.mjs';

const output = process.env.SIVRA_E2E_OUTPUT ?? join(tmpdir(), 'sivra-e2e-output');
mkdirSync(output, { recursive: true });

let server;
let browser;
before(async () => {
  server = await startServer();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

const WHOLE = { x0: 0, y0: 0, x1: 1, y1: 1 };
const QUIET = 'cameraRotateAroundVideo=true&pulseEnabled=false&videoVisibility=0&modelVisibility=0&holographicEnabled=false';
const MODES = {
  image: `?shaderMode=image&currentTheme=tavrilume&cymaticVisibility=0&${QUIET}`,
  // The wall at its natural size (30 × 18), not the 600 × 360 of the defaults, which fill any view.
  wall: `?shaderMode=wall&cymaticScale=1&cymaticWidth=1&${QUIET}`,
};
// Strong mid and high with no kicks (so no tempo): the orbit turns at its fastest, about a
// turn in two seconds.
const spin = Array.from({ length: 60 }, () => ({
  bass: 30,
  mid: 100,
  high: 100,
  energy: 70,
  kick: false,
  kick_intensity: 0,
  click: false,
  click_intensity: 0,
}));
const SECTORS = 12;

for (const [mode, query] of Object.entries(MODES)) {
  test(`the ${mode} backdrop stays in view over a full camera orbit`, { timeout: 300_000 }, async () => {
    const { page, errors } = await openStage(browser.context, server.url, { query, levels: spin });
    // Until the camera is circling and the backdrop is up (the picture loads, the wall fills).
    await frames(page, 120);
    const angleNow = async () => {
      const c = await page.evaluate(() => window.__camera());
      assert.ok(c, 'the stage shows no camera');
      return Math.atan2(c.position[2] - c.orbitCentre[2], c.position[0] - c.orbitCentre[0]);
    };
    const samples = [];
    let previous = await angleNow();
    let travelled = 0;
    for (let step = 0; step < 400 && travelled < 2 * Math.PI + 0.5; step++) {
      await frames(page, 4, 4);
      const angle = await angleNow();
      let d = angle - previous;
      if (d > Math.PI) d -= 2 * Math.PI;
      if (d < -Math.PI) d += 2 * Math.PI;
      travelled += Math.abs(d);
      previous = angle;
      const { litFraction } = await sampleRegion(page, WHOLE);
      samples.push({ degrees: Math.round((((angle % (2 * Math.PI)) + 2 * Math.PI) % (2 * Math.PI)) * (180 / Math.PI)), litFraction });
    }
    assert.ok(travelled >= 2 * Math.PI, `the camera turned only ${((travelled * 180) / Math.PI).toFixed(0)}°`);
    const sectors = new Set(samples.map((s) => Math.floor(s.degrees / (360 / SECTORS)) % SECTORS));
    assert.equal(sectors.size, SECTORS, `samples in ${sectors.size} of ${SECTORS} sectors of the orbit`);
    const worst = samples.reduce((a, b) => (b.litFraction < a.litFraction ? b : a));
    await page.screenshot({ path: join(output, `backdrop-orbit-${mode}.png`) });
    console.log(`${mode}: ${samples.length} samples over ${((travelled * 180) / Math.PI).toFixed(0)}°, least lit ${worst.litFraction.toFixed(3)} at ${worst.degrees}°`);
    assert.ok(worst.litFraction > 0.1, `at ${worst.degrees}° only ${(100 * worst.litFraction).toFixed(1)} % of the frame shows the ${mode} backdrop`);
    assert.deepEqual(errors, []);
    await page.close();
  });
}
