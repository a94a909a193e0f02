// Pointer steps on the application's control panel shared by the application tests: real X
// clicks on elements found through the page, waiting out the panel's slow transitions.
import assert from 'node:assert/strict';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Page rectangle centre of the first element matching a selector. */
export async function centre(page, selector) {
  const rect = await page.waitFor(
    `(() => { const e = document.querySelector(${JSON.stringify(selector)}); if (!e) return null;
      e.scrollIntoView({ block: 'center' }); const r = e.getBoundingClientRect(); return r.width > 0 ? { x: r.x, y: r.y, w: r.width, h: r.height } : null; })()`,
    60_000,
    selector,
  );
  return { x: rect.x + rect.w / 2, y: rect.y + rect.h / 2, rect };
}

export async function clickOn(app, page, selector) {
  // Sections open with a transition that runs slowly under load: click once the element is
  // really the one under its centre.
  let hit = '';
  for (let attempt = 0; attempt < 40; attempt++) {
    const { x, y } = await centre(page, selector);
    hit = await page.evaluate(`(() => { const t = document.querySelector(${JSON.stringify(selector)});
      const e = document.elementFromPoint(${x}, ${y}); return t.contains(e) ? '' : String(e && e.outerHTML).slice(0, 120); })()`);
    if (hit === '') {
      app.mouse('click', x, y);
      return;
    }
    await sleep(250);
  }
  assert.fail(`${selector} stayed covered by ${hit}`);
}

export async function startVisuals(app, page) {
  await page.waitFor(`[...document.querySelectorAll('button')].some((b) => b.textContent.includes('Start My Visuals'))`);
  await page.evaluate(`[...document.querySelectorAll('button')].find((b) => b.textContent.includes('Start My Visuals')).dataset.drv = 'start'`);
  await clickOn(app, page, 'button[data-drv="start"]');
  await page.waitFor(`!document.querySelector('[data-testid="cover"]')`, 60_000, 'the start screen to go');
}

export async function openSection(app, page, title) {
  await clickOn(app, page, `[data-section="${title}"] > button`);
  await page.waitFor(`document.querySelector('[data-section="${title}"]').dataset.open === 'true'`);
  await settled(page, `[data-section="${title}"]`);
}

/** Waits until an element's box stops changing (section transitions run slowly under load). */
export async function settled(page, selector) {
  let last = '';
  for (let i = 0; i < 50; i++) {
    await sleep(150);
    const box = await page.evaluate(`JSON.stringify(document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect())`);
    if (box === last) return;
    last = box;
  }
}
