// The HUD in an ordinary browser: the button shows a picture-in-picture view of the scene with
// the overlay drawn into it, and a second press closes it; both without the host.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from './browser.mjs';
import { serve } from './serve.mjs';
import { testPages } from './builtPages.mjs';

let pages;
let server;
let browser;
before(async () => {
  pages = testPages();
  server = await serve({ '/__harness/': pages.dir });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
  pages?.dispose();
});

test('the HUD button opens and closes a picture-in-picture view with the overlay drawn in', { timeout: 300_000 }, async () => {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(`${server.url}/__harness/tests/e2e/harness/outputs.html`);
  const button = page.getByTestId('toggle-hud');
  await button.click();
  // What the page told the user, should the view not open (a refusal comes as a notice).
  await page.waitForFunction(() => document.pictureInPictureElement !== null, null, { timeout: 60_000 }).catch(async (e) => {
    throw new Error(`${e.message}; notices: ${JSON.stringify(await page.evaluate(() => window.__harness.notices))}`);
  });
  assert.equal(await button.getAttribute('data-hud-open'), 'true');
  // The hidden canvas behind the view: 360 high, the scene's aspect, the gain line drawn in orange.
  const drawn = await page.evaluate(async () => {
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const canvas = [...document.querySelectorAll('canvas')].find((c) => c.height === 360 && c.style.left === '-10000px');
    const ctx = canvas.getContext('2d');
    const data = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
    let orange = 0;
    for (let i = 0; i < data.length; i += 4) if (data[i] > 220 && data[i + 1] > 100 && data[i + 1] < 160 && data[i + 2] < 40) orange++;
    return { width: canvas.width, height: canvas.height, orange, notices: window.__harness.notices };
  });
  assert.deepEqual([drawn.width, drawn.height], [640, 360]);
  assert.ok(drawn.orange > 20, `the overlay's gain line is not in the picture (${drawn.orange} orange pixels)`);
  await button.click();
  await page.waitForFunction(() => document.pictureInPictureElement === null, null, { timeout: 30_000 });
  assert.equal(await button.getAttribute('data-hud-open'), 'false');
  assert.deepEqual(drawn.notices, []);
  assert.deepEqual(errors, []);
  await page.close();
});
