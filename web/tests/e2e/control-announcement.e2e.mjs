import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { openApp, stageSuite } from './visuals-harness.mjs';

const { server, browser, decks } = stageSuite({ decks: true });

/** Waits until the announcement has stopped moving: no animation of it running and its box
 * the same at two looks 50 ms apart, however slowly a busy machine animates it. */
const settled = (page) =>
  page.waitForFunction(
    () => {
      const el = document.querySelector('[data-testid="track-announcement"]');
      if (!el) return false;
      const running = el
        .getAnimations({ subtree: true })
        .some((a) => a.playState === 'running' && a.effect?.getTiming().iterations !== Infinity);
      const now = JSON.stringify(el.getBoundingClientRect());
      const same = window.__announcementBox === now;
      window.__announcementBox = now;
      return !running && same;
    },
    null,
    { timeout: 30_000, polling: 50 },
  );

const box = (page) =>
  page.evaluate(() => {
    const el = document.querySelector('[data-testid="track-announcement"]');
    if (!el) return null;
    const r = el.getBoundingClientRect();
    return { phase: el.dataset.phase, left: r.left, right: r.right, top: r.top, bottom: r.bottom, w: innerWidth, h: innerHeight, text: el.textContent };
  });

test('a new master track is announced in the centre, settles in the corner and fades when the master is lost', { timeout: 300_000 }, async () => {
  const seen = decks.connections();
  const { page, errors } = await openApp(browser.context, server.url);
  await decks.waitForConnections(seen + 1);
  decks.broadcast({ type: 'newMasterTrack', payload: { title: 'Laser Grid', artist: 'Tavrilume', bpm: 126, duration: 240, deck: 2 } });
  await page.waitForSelector('[data-testid="track-announcement"][data-phase="center"]', { timeout: 30_000 });
  await settled(page); // the entrance animations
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

  await page.waitForSelector('[data-testid="track-announcement"][data-phase="corner"]', { timeout: 30_000 });
  await settled(page); // the move to the corner
  const corner = await box(page);
  assert.ok(Math.abs(corner.w - corner.right - 24) < 4, `not 24 px from the right: ${JSON.stringify(corner)}`);
  assert.ok(Math.abs(corner.h - corner.bottom - 140) < 4, `not 140 px from the bottom: ${JSON.stringify(corner)}`);
  if (process.env.SIVRA_SCREENSHOTS) await page.screenshot({ path: `${process.env.SIVRA_SCREENSHOTS}/announcement-corner.png` });

  // It fades before it goes: an opacity transition of it starts.
  await page.evaluate(() => {
    window.__fadeStarted = false;
    document.addEventListener(
      'transitionrun',
      (e) => {
        if (e.propertyName === 'opacity' && e.target.matches?.('[data-testid="track-announcement"]')) window.__fadeStarted = true;
      },
      true,
    );
  });
  decks.broadcast({ type: 'masterLost' });
  await page.waitForSelector('[data-testid="track-announcement"][data-phase="fading"]', { timeout: 30_000 });
  // Polled on a timer, not on animation frames: the page's frames run on the test's clock.
  await page.waitForFunction(() => window.__fadeStarted || document.querySelector('[data-testid="track-announcement"]') === null, null, {
    timeout: 60_000,
    polling: 100,
  });
  assert.equal(await page.evaluate(() => window.__fadeStarted), true, 'it went without fading');
  await page.waitForSelector('[data-testid="track-announcement"]', { state: 'detached', timeout: 30_000 });
  assert.deepEqual(errors, []);
  await page.close();
});
