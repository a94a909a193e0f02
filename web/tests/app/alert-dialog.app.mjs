// The in-page alert inside the real application: while it waits for its OK, the picture keeps
// moving and the NDI frame server keeps receiving frames (the web view's own alert froze both),
// and it keeps the keys to itself until it is closed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { launchApp } from './appDriver.mjs';
import { changedShare, clickButton, clickOn, openSection, playKicks, screenRegion, startVisuals } from './panelInput.mjs';

const repo = resolve(import.meta.dirname, '../../..');
const shots = join(process.env.SIVRA_TEST_OUTPUT ?? join(repo, 'build/test-output'), 'alert-dialog');
const dialogText = `document.querySelector('[role="alertdialog"]')?.textContent ?? null`;
const frameLines = (app) => (app.log().match(/\[NDI\] \d+fps @ \d+x\d+/g) ?? []).length;

async function waitUntil(condition, timeoutMs, what) {
  const deadline = Date.now() + timeoutMs;
  while (!condition()) {
    if (Date.now() > deadline) assert.fail(what());
    await new Promise((r) => setTimeout(r, 200));
  }
}

/** Waits for `count` changes of a screen region, each against the picture before it. */
async function pictureChanges(region, count, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  let before = screenRegion(region);
  let seen = 0;
  while (seen < count) {
    if (Date.now() > deadline) assert.fail(`the picture changed ${seen} times, not ${count}`);
    const now = screenRegion(region);
    const share = changedShare(before, now);
    if (share > 0.01) {
      seen++;
      before = now;
    }
  }
}

test('with the alert open the picture moves, frames reach the frame server, and keys wait for OK', { timeout: 300_000 }, async () => {
  const stopKicks = playKicks();
  const app = await launchApp();
  try {
    const page = await app.page();
    await startVisuals(app, page);
    // A part of the scene below the dialog's box, right of the panel and above the notices;
    // measured before any tooltip opens (a window of its own, found by the same search).
    const w = app.windowOrigin();
    const region = { x: w.x + Math.round(w.width * 0.35), y: w.y + Math.round(w.height * 0.62),
      width: Math.round(w.width * 0.3), height: Math.round(w.height * 0.2) };
    await openSection(app, page, 'NDI Output');
    await clickButton(app, page, '[data-section="NDI Output"]', /Enable NDI/);
    await app.waitForLog('fps @', 60_000);

    await openSection(app, page, 'Video');
    await clickOn(app, page, 'button[title="MIDI Learn: videoPrev"]');
    assert.match(await page.waitFor(dialogText, 10_000, 'the alert'), /Enable MIDI first/);
    const theme = await page.evaluate(`document.querySelector('[data-theme]').dataset.theme`);

    const linesAtOpen = frameLines(app);
    await pictureChanges(region, 3, 120_000);
    mkdirSync(shots, { recursive: true });
    app.screenshot(join(shots, 'alert-over-live-picture.png'));
    await waitUntil(() => frameLines(app) >= linesAtOpen + 3, 60_000,
      () => `frame-server lines: ${linesAtOpen} at the opening, ${frameLines(app)} now`);
    assert.match(await page.evaluate(dialogText), /Enable MIDI first/, 'the alert stayed open meanwhile');

    // Keys reach the dialog in order: the arrow pressed while it is open steps nothing, and
    // once Enter has closed it the arrow steps the theme again.
    app.key('Right');
    app.key('Return');
    await page.waitFor(`${dialogText} === null`, 10_000, 'the alert to close');
    assert.equal(await page.evaluate(`document.querySelector('[data-theme]').dataset.theme`), theme);
    app.key('Right');
    await page.waitFor(`document.querySelector('[data-theme]').dataset.theme !== ${JSON.stringify(theme)}`, 10_000, 'the theme to step');
    page.close();
  } finally {
    await app.close();
    stopKicks();
  }
});
