// Real pointer input on the application's page for the tests in this folder: finds an element
// through the inspector and clicks it with X events once it is really the one under its centre
// (the panel's sections open with transitions that run slowly under load).
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';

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

/** Centre of the element once it is really the one under it (not covered, not moving). */
export async function uncovered(page, selector) {
  let hit = '';
  for (let attempt = 0; attempt < 40; attempt++) {
    const point = await centre(page, selector);
    hit = await page.evaluate(`(() => { const t = document.querySelector(${JSON.stringify(selector)});
      const e = document.elementFromPoint(${point.x}, ${point.y}); return t.contains(e) ? '' : String(e && e.outerHTML).slice(0, 120); })()`);
    if (hit === '') return point;
    await sleep(250);
  }
  assert.fail(`${selector} stayed covered by ${hit}`);
}

export async function clickOn(app, page, selector) {
  const { x, y } = await uncovered(page, selector);
  app.mouse('click', x, y);
}

/** Marks the first button inside `scope` whose text matches `text` and clicks it. */
export async function clickButton(app, page, scope, text) {
  const mark = `drv${Math.random().toString(36).slice(2)}`;
  await page.waitFor(`[...document.querySelectorAll(${JSON.stringify(`${scope} button`)})].some((b) => ${text}.test(b.textContent))`,
    60_000, `a button ${text} in ${scope}`);
  await page.evaluate(`[...document.querySelectorAll(${JSON.stringify(`${scope} button`)})].find((b) => ${text}.test(b.textContent)).dataset.drv = '${mark}'`);
  await clickOn(app, page, `button[data-drv="${mark}"]`);
}

const START_BUTTON = `[...document.querySelectorAll('button')].find((b) => /Start My Visuals/.test(b.textContent))`;

/**
 * Waits until "Start My Visuals" shows, is the element under its own centre and has been drawn
 * (two frames after that), so a picture of the screen taken then shows the start screen.
 */
export async function startScreenShown(page) {
  await page.waitFor(`${START_BUTTON} !== undefined`, 60_000, 'the "Start My Visuals" button');
  await page.evaluate(`${START_BUTTON}.dataset.drv = 'start'`);
  await uncovered(page, 'button[data-drv="start"]');
  await page.evaluateAsync('new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))');
}

/**
 * Presses "Start My Visuals" with the mouse until the button has had a click; the presses the
 * page recorded. The page records each pointerdown and click it gets (capture phase, before the
 * page's own handlers), with whether it landed inside the button and where: a press that never
 * reached the page, or that landed beside the button, is pressed again (twice at most). A press
 * the button had is never repeated: whether it started anything is the caller's to check.
 */
export async function pressStart(app, page) {
  await page.evaluate(`(window.__startPresses ??= (['pointerdown', 'click'].forEach((type) => document.addEventListener(type, (e) => {
    const button = e.target.closest?.('button');
    window.__startPresses.push({ type, button: Boolean(button && /Start My Visuals/.test(button.textContent)),
      at: [e.clientX, e.clientY], on: String(e.target.outerHTML).slice(0, 80) });
  }, true)), []), true)`);
  const log = () => `application log:\n${app.log().slice(-3000)}`;
  for (let attempt = 1; ; attempt++) {
    // A window still at the 1920 x 1080 it asks for puts the button below a smaller test screen,
    // where X clamps the pointer to the screen's edge (a loaded run pressed beside it so).
    app.fitToScreen();
    const before = await page.evaluate('window.__startPresses.length');
    await clickButton(app, page, 'body', /Start My Visuals/);
    try {
      await page.waitFor(`window.__startPresses.slice(${before}).some((p) => p.type === 'click')`, 30_000, 'the press');
    } catch {
      // no click reached the page
    }
    const seen = await page.evaluate(`window.__startPresses.slice(${before})`);
    if (seen.some((press) => press.type === 'click' && press.button)) return seen;
    if (attempt === 3) {
      const aim = await page.evaluate(`(() => { const b = ${START_BUTTON};
        return b ? JSON.stringify(b.getBoundingClientRect()) : 'no button'; })()`);
      throw new Error(`three presses of "Start My Visuals" never reached it (presses the page saw: ${JSON.stringify(seen)}; ` +
        `the button: ${aim}; the window: ${JSON.stringify(app.windowOrigin())})\n${log()}`);
    }
    console.log(`press ${attempt} of "Start My Visuals" did not reach it (presses the page saw: ${JSON.stringify(seen)}); pressing again`);
  }
}

/** Presses "Start My Visuals" (see pressStart) and waits for the start screen to go. */
export async function startVisuals(app, page) {
  await pressStart(app, page);
  const log = () => `application log:\n${app.log().slice(-3000)}`;
  try {
    await page.waitFor(`!document.querySelector('[data-testid="cover"]')`, 60_000, 'the start screen to go');
  } catch (e) {
    // Where the start sequence stopped is in the log.
    throw new Error(`${e.message} after the button had the press\n${log()}`);
  }
}

/**
 * Waits until an element has come to rest: no CSS transition runs on the page (the sections and
 * the panel open with transitions, which a loaded machine runs slowly) and its box is the same
 * after two more rendered frames. Frames, not wall time: under load a transition can stand
 * still for longer than any pause between two looks.
 */
export async function settled(page, selector) {
  const box = `JSON.stringify(document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect())`;
  const transitions = `document.getAnimations().filter((a) => a instanceof CSSTransition && a.playState === 'running').length`;
  const twoFrames = 'new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))';
  for (let i = 0; i < 100; i++) {
    await page.waitFor(`${transitions} === 0`, 60_000, 'the page\'s transitions to end');
    const before = await page.evaluate(box);
    await page.evaluateAsync(twoFrames);
    if ((await page.evaluate(box)) === before && (await page.evaluate(transitions)) === 0) return;
  }
  assert.fail(`${selector} never came to rest`);
}

export async function openSection(app, page, title) {
  await clickOn(app, page, `[data-section="${title}"] > button`);
  await page.waitFor(`document.querySelector('[data-section="${title}"]').dataset.open === 'true'`);
  await settled(page, `[data-section="${title}"]`);
}

/**
 * Kicks into the test sink, so the sound-driven scenes keep moving (in silence the LED wall
 * pauses its clip and fades it out), two a second for `seconds`. Returns the function that stops them.
 */
export function playKicks(seconds = 120) {
  const sink = process.env.SIVRA_TEST_SINK ?? 'sivra_test';
  const kicks = spawn('bash', ['-c', `sox -n -r 48000 -c 2 -t wav - synth 0.12 sine 150-45 fade 0 0.12 0.1 pad 0 0.38 repeat ${Math.ceil(seconds * 2)} | paplay -d ${sink}`],
    { stdio: 'ignore', detached: true });
  return () => {
    try {
      process.kill(-kicks.pid);
    } catch {
      // already ended
    }
  };
}

/** RGB bytes of a rectangle of the X screen. */
export function screenRegion({ x, y, width, height }) {
  return execFileSync('import', ['-window', 'root', '-crop', `${width}x${height}+${x}+${y}`, '-depth', '8', 'rgb:-'], {
    maxBuffer: 64 * 1024 * 1024,
  });
}

/** Share of the bytes of two equal-sized pictures that differ by more than a little noise. */
export function changedShare(a, b) {
  let changed = 0;
  for (let i = 0; i < a.length; i++) if (Math.abs(a[i] - b[i]) > 8) changed++;
  return changed / a.length;
}
