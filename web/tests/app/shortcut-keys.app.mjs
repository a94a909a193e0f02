// One key press does one thing inside the real application: after a slider was dragged with the
// mouse the arrow steps the theme and leaves the slider alone; a slider reached with the
// keyboard keeps its arrows.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launchApp } from './appDriver.mjs';
import { openSection, startVisuals, uncovered } from './panelInput.mjs';

const gain = `document.querySelector('[data-control="NRG Gain"] input[type="range"]')`;
const gainValue = `${gain}.value`;
const themeOf = `document.querySelector('[data-theme]').dataset.theme`;

test('an arrow after a slider drag steps the theme only; after Tab it moves the slider only', { timeout: 180_000 }, async () => {
  const app = await launchApp();
  try {
    const page = await app.page();
    await startVisuals(app, page);
    await openSection(app, page, 'Audio');

    const { x, y, rect } = await uncovered(page, '[data-control="NRG Gain"] input[type="range"]');
    const before = await page.evaluate(gainValue);
    for (const [action, dx] of [['down', 0], ['move', rect.w / 16], ['move', rect.w / 8], ['up', rect.w / 8]]) app.mouse(action, x + dx, y);
    await page.waitFor(`${gainValue} !== ${JSON.stringify(before)}`, 10_000, 'the drag to move NRG Gain');
    const dragged = await page.evaluate(gainValue);
    // what makes the fault: the web view leaves the focus on a slider used with the mouse
    assert.equal(await page.evaluate(`document.activeElement === ${gain}`), true, 'the dragged slider has no focus');
    const theme = await page.evaluate(themeOf);

    app.key('Right');
    await page.waitFor(`${themeOf} !== ${JSON.stringify(theme)}`, 10_000, 'the arrow to step the theme');
    assert.equal(await page.evaluate(gainValue), dragged, 'the arrow also moved the slider');

    // Tab away and back: the slider is now worked with the keyboard.
    const stepped = await page.evaluate(themeOf);
    app.key('Tab');
    await page.waitFor(`document.activeElement !== ${gain}`, 10_000, 'Tab to leave the slider');
    app.key('shift+Tab');
    await page.waitFor(`document.activeElement === ${gain}`, 10_000, 'Shift+Tab to come back to the slider');
    app.key('Right');
    await page.waitFor(`${gainValue} !== ${JSON.stringify(dragged)}`, 10_000, 'the arrow to move the slider');
    assert.equal(await page.evaluate(themeOf), stepped, 'the arrow also stepped the theme');
    page.close();
  } finally {
    await app.close();
  }
});
