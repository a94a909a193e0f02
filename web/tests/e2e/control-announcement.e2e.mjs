import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { launchBrowser, openApp, startServer } from './visuals-harness.mjs';
import { startDeckBridge } from './deckSimulator.mjs';

let server;
let browser;
let decks;
before(async () => {
  decks = await startDeckBridge();
  server = await startServer();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
  await decks?.close();
});

const box = (page) =>
  page.evaluate(() => {
    const el = document.querySelector('[data-testid="track-announcement"]');
    if (!el) return null;
    const r = el.getBoundingClientRect();
    return { phase: el.dataset.phase, left: r.left, right: r.right, top: r.top, bottom: r.bottom, w: innerWidth, h: innerHeight, text: el.textContent };
  });

test('a new master track is announced in the centre, settles in the corner and fades when the master is lost', { timeout: 120_000 }, async () => {
  const seen = decks.connections();
  const { page, errors } = await openApp(browser.context, server.url);
  await decks.waitForConnections(seen + 1);
  decks.broadcast({ type: 'newMasterTrack', payload: { title: 'Laser Grid', artist: 'Tavrilume', bpm: 126, duration: 240, deck: 2 } });
  await page.waitForSelector('[data-testid="track-announcement"][data-phase="center"]', { timeout: 10_000 });
  await page.waitForTimeout(1200); // the entrance animations
  const centre = await box(page);
  assert.match(centre.text, /Laser Grid/);
  assert.match(centre.text, /126 BPM/);
  const midX = (centre.left + centre.right) / 2;
  const midY = (centre.top + centre.bottom) / 2;
  assert.ok(Math.abs(midX - centre.w / 2) < 30 && Math.abs(midY - centre.h / 2) < 30, `not centred: ${JSON.stringify(centre)}`);
  // The title is drawn in the bundled display font, not a fall-back.
  assert.equal(await page.evaluate(() => document.fonts.check('56px "Bebas Neue"') && [...document.fonts].some((f) => f.family.includes('Bebas Neue') && f.status === 'loaded')), true);
  if (process.env.SIVRA_SCREENSHOTS) {
    mkdirSync(process.env.SIVRA_SCREENSHOTS, { recursive: true });
    await page.screenshot({ path: `${process.env.SIVRA_SCREENSHOTS}/announcement-centre.png` });
  }

  await page.waitForSelector('[data-testid="track-announcement"][data-phase="corner"]', { timeout: 10_000 });
  await page.waitForTimeout(2200); // the move to the corner
  const corner = await box(page);
  assert.ok(Math.abs(corner.w - corner.right - 24) < 4, `not 24 px from the right: ${JSON.stringify(corner)}`);
  assert.ok(Math.abs(corner.h - corner.bottom - 140) < 4, `not 140 px from the bottom: ${JSON.stringify(corner)}`);
  if (process.env.SIVRA_SCREENSHOTS) await page.screenshot({ path: `${process.env.SIVRA_SCREENSHOTS}/announcement-corner.png` });

  decks.broadcast({ type: 'masterLost' });
  await page.waitForSelector('[data-testid="track-announcement"][data-phase="fading"]', { timeout: 5_000 });
  const opacity = await page.evaluate(
    () =>
      new Promise((resolve) => {
        setTimeout(() => resolve(Number(getComputedStyle(document.querySelector('[data-testid="track-announcement"]')).opacity)), 250);
      }),
  );
  assert.ok(opacity < 0.95, `not fading: opacity ${opacity}`);
  await page.waitForSelector('[data-testid="track-announcement"]', { state: 'detached', timeout: 5_000 });
  assert.deepEqual(errors, []);
  await page.close();
});
