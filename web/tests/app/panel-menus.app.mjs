// The panel's drop-downs inside the real application: each one, closed and opened with a real
// click, must read at 4.5:1 or better, and the open theme menu shows its emoji in colour. The open
// menus are the web view's own native windows, so each is kept as a screenshot beside the colours
// the page gives its selects and options.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { launchApp } from './appDriver.mjs';
import { centre, clickOn, openSection, settled, startVisuals } from './panelInput.mjs';

const repo = resolve(import.meta.dirname, '../../..');
const shots = join(process.env.SIVRA_TEST_OUTPUT ?? join(repo, 'build/test-output'), 'panel-menus');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The WCAG contrast of every select's face and of each of its options, in the page.
const CONTRASTS = `(() => {
  // Any CSS colour (the styles use oklch) as sRGB bytes and alpha, through a canvas pixel.
  const ctx = document.createElement('canvas').getContext('2d', { willReadFrequently: true });
  const rgba = (text) => { ctx.clearRect(0, 0, 1, 1); ctx.fillStyle = text; ctx.fillRect(0, 0, 1, 1); const [r, g, b, a] = ctx.getImageData(0, 0, 1, 1).data; return [r, g, b, a / 255]; };
  // A translucent colour is judged over the panel's black.
  const over = ([r, g, b, a]) => [r * a, g * a, b * a];
  const lum = (rgb) => { const [r, g, b] = rgb.map((c) => { c /= 255; return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4; }); return 0.2126 * r + 0.7152 * g + 0.0722 * b; };
  const ratio = (fg, bg) => { const back = over(rgba(bg)); const f = rgba(fg); const front = f.map((c, i) => (i < 3 ? c * f[3] + back[i] * (1 - f[3]) : 1)).slice(0, 3);
    const [a, b] = [lum(front), lum(back)].sort((x, y) => y - x); return Math.round(((a + 0.05) / (b + 0.05)) * 100) / 100; };
  return [...document.querySelectorAll('select')].map((s) => {
    const face = getComputedStyle(s);
    const items = [...s.querySelectorAll('option, optgroup')].map((o) => { const c = getComputedStyle(o); return { text: o.label || o.textContent, ratio: ratio(c.color, c.backgroundColor) }; });
    const name = s.getAttribute('aria-label') || s.closest('label')?.firstChild?.textContent?.trim() || s.closest('[data-section]')?.dataset.section;
    return { name, face: ratio(face.color, face.backgroundColor), items };
  });
})()`;

/** The application's visible X windows; the open menu of a select is one more of them. */
function windows(pid) {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid), '.*']).toString().trim().split('\n').filter(Boolean);
  } catch {
    return []; // xdotool exits non-zero when nothing matches
  }
}

async function waitForWindows(pid, test, what) {
  // A generous bound: a loaded machine maps a menu window seconds after the click.
  const end = Date.now() + 120_000;
  while (Date.now() < end) {
    const ids = windows(pid);
    if (test(ids)) return ids;
    await sleep(100);
  }
  assert.fail(`${what}: the application has ${windows(pid).length} visible windows`);
}

function geometry(id) {
  const text = execFileSync('xdotool', ['getwindowgeometry', '--shell', id]).toString();
  const value = (key) => Number(text.match(new RegExp(`${key}=(-?\\d+)`))[1]);
  return { x: value('X'), y: value('Y'), w: value('WIDTH'), h: value('HEIGHT') };
}

/** Whether a window has been given a menu's size yet (it can be mapped before it is sized). */
function sized(id) {
  try {
    const g = geometry(id);
    return g.w > 10 && g.h > 10;
  } catch {
    return false; // gone again
  }
}

const luminance = (rgb) => {
  const [r, g, b] = rgb.map((c) => { c /= 255; return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4; });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
};
const contrast = (a, b) => { const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p); return (x + 0.05) / (y + 0.05); };

/**
 * The contrast of text in a screen rectangle of a screenshot, as a person sees it: the most
 * common colour is the background, and the text's contrast is the one that the most contrasting
 * 1 % of the area reaches (anti-aliased glyphs spread over many shades, none of them common).
 */
function drawnContrast(shot, { x, y, w, h }, backgrounds = 1) {
  const out = execFileSync('convert', [shot, '-crop', `${w}x${h}+${x}+${y}`, '+repage', '-format', '%c', 'histogram:info:-']).toString();
  const colours = [...out.matchAll(/^\s*(\d+):\s*\(\s*([\d.]+),\s*([\d.]+),\s*([\d.]+)/gm)].map((m) => ({ n: Number(m[1]), rgb: [m[2], m[3], m[4]].map(Number) }));
  colours.sort((a, b) => b.n - a.n);
  const total = colours.reduce((s, c) => s + c.n, 0);
  const textContrast = (back) => {
    const ranked = colours.map((c) => ({ n: c.n, ratio: contrast(c.rgb, back) })).sort((a, b) => b.ratio - a.ratio);
    let seen = 0;
    for (const c of ranked) {
      seen += c.n;
      if (seen >= total * 0.01) return Math.round(c.ratio * 100) / 100;
    }
    return 1;
  };
  // A short open menu can be half its highlighted row: its plain rows' background is then the
  // second most common colour.
  return Math.max(...colours.slice(0, backgrounds).map((c) => textContrast(c.rgb)));
}

/** Pixels of a screen rectangle with a green channel above 80: none in the panel's red text. */
function colourPixels(shot, { x, y, w, h }) {
  const out = execFileSync('convert', [shot, '-crop', `${w}x${h}+${x}+${y}`, '+repage', 'txt:-']).toString();
  return [...out.matchAll(/^\d+,\d+:\s*\(\s*([\d.]+),\s*([\d.]+),\s*([\d.]+)/gm)].filter((m) => Number(m[2]) > 80).length;
}

/**
 * The bands of colour drawn on the plain rows of an open menu: one per option whose emoji is
 * drawn in colour. A row belongs to the plain background when its most common colour is the
 * menu's (the highlighted row is left out); a pixel is coloured when its channels differ by more
 * than 80, which neither black text on white nor its grey anti-aliasing does, nor the outline
 * box of a missing glyph.
 */
function colourBands(shot, { x, y, w, h }) {
  const out = execFileSync('convert', [shot, '-crop', `${w}x${h}+${x}+${y}`, '+repage', 'txt:-'], { maxBuffer: 1 << 28 }).toString();
  const rows = new Map();
  for (const m of out.matchAll(/^(\d+),(\d+):\s*\(\s*([\d.]+),\s*([\d.]+),\s*([\d.]+)/gm)) {
    const [row, r, g, b] = [m[2], m[3], m[4], m[5]].map(Number);
    if (!rows.has(row)) rows.set(row, []);
    rows.get(row).push([r, g, b]);
  }
  const commonest = (pixels) => {
    const n = new Map();
    for (const p of pixels) n.set(p.join(), (n.get(p.join()) ?? 0) + 1);
    return [...n].sort((a, b) => b[1] - a[1])[0][0];
  };
  const plain = commonest([...rows.values()].flat());
  let bands = 0;
  let inBand = false;
  for (let row = 0; row < h; row++) {
    const pixels = rows.get(row) ?? [];
    const coloured = pixels.length > 0 && commonest(pixels) === plain && pixels.filter((p) => Math.max(...p) - Math.min(...p) > 80).length >= 3;
    if (coloured && !inBand) bands++;
    inBand = coloured;
  }
  return bands;
}

// section, select, file name of the screenshot
const MENUS = [
  ['Audio', '[data-section="Audio"] select', 'input-device'],
  ['Theme', 'select[aria-label="Theme"]', 'theme'],
  ['Video', 'select[aria-label="Video"]', 'video'],
  ['Graphics', '[data-section="Graphics"] select', 'performance'],
  ['NDI Output', '[data-section="NDI Output"] select', 'ndi-resolution'],
];

test('the section icons and the emoji of the open theme menu are drawn in colour, and every drop-down reads at 4.5:1 or better, closed and open', { timeout: 1_140_000 }, async () => {
  mkdirSync(shots, { recursive: true });
  const app = await launchApp();
  try {
    const page = await app.page();
    await startVisuals(app, page);
    // The emoji font comes in parts, each fetched when a glyph first needs it.
    await page.evaluateAsync(`document.fonts.load('12px "Noto Color Emoji"', [...document.querySelectorAll('[data-testid="section-icon"]')].map((e) => e.textContent).join(''))`, 60_000);
    await page.waitFor(`document.fonts.status === 'loaded'`, 60_000, 'the page fonts to load');
    await page.evaluateAsync(`new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))`, 60_000);
    const origin = app.windowOrigin();
    const panelShot = app.screenshot(join(shots, 'panel.png'));
    // Every section icon is drawn in colour from the served emoji font, not as the red outline
    // of a missing glyph: colour emoji have light, grey, yellow or blue pixels; the panel's red
    // text has none.
    const icons = await page.evaluate(`[...document.querySelectorAll('[data-testid="section-icon"]')].map((e) => {
      const b = e.getBoundingClientRect(); return { icon: e.textContent, x: b.x, y: b.y, w: b.width, h: b.height }; })`);
    assert.ok(icons.length >= 10, `only ${icons.length} section icons`);
    // Drawn from the one emoji font, every icon is as wide as the others and the titles line up
    // (⚡ and ⚛ drawn as text glyphs are half as wide).
    const titleStarts = await page.evaluate(`[...document.querySelectorAll('[data-testid="section-icon"]')].map((e) => e.nextElementSibling.getBoundingClientRect().x)`);
    assert.equal(new Set(icons.map(({ w }) => w)).size, 1, `the section icons differ in width: ${JSON.stringify(icons.map(({ icon, w }) => [icon, w]))}`);
    assert.equal(new Set(titleStarts).size, 1, `the section titles start at different places: ${titleStarts}`);
    for (const { icon, x, y, w, h } of icons) {
      const n = colourPixels(panelShot, { x: Math.round(origin.x + x), y: Math.round(origin.y + y), w: Math.ceil(w), h: Math.ceil(h) });
      assert.ok(n >= 5, `the section icon ${icon} is not drawn in colour (${n} non-red pixels)`);
    }

    const base = windows(app.proc.pid);
    const drawn = {};
    for (const [section, selector, file] of MENUS) {
      if (section === 'NDI Output') {
        // Last: NDI capture adds load. Its stream settings show while output is on.
        await openSection(app, page, 'NDI Output');
        await page.evaluate(`[...document.querySelectorAll('[data-section="NDI Output"] button')].find((b) => b.textContent === 'Enable NDI').dataset.drv = 'ndi'`);
        await clickOn(app, page, 'button[data-drv="ndi"]');
        await page.waitFor(`!!document.querySelector('[data-section="NDI Output"] select')`, 20_000, 'the NDI stream settings');
      }
      if ((await page.evaluate(`document.querySelector('[data-section="${section}"]').dataset.open`)) !== 'true') await openSection(app, page, section);
      await settled(page, `[data-section="${section}"]`);
      await centre(page, selector); // scrolled into view
      await settled(page, selector);
      // The closed face: its text part, clear of the border and the arrow. It stays in view
      // above (or below) its open menu, so one screenshot shows both.
      const r = await page.evaluate(`(() => { const b = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect(); return { x: b.x, y: b.y, w: b.width, h: b.height }; })()`);
      const face = { x: Math.round(origin.x + r.x + 3), y: Math.round(origin.y + r.y + 3), w: Math.round(r.w * 0.6), h: Math.round(r.h - 6) };
      await clickOn(app, page, selector);
      const open = await waitForWindows(app.proc.pid, (ids) => ids.some((id) => !base.includes(id) && sized(id)), `the ${file} menu to open`);
      await sleep(500); // the menu window is mapped before it is drawn
      const shot = app.screenshot(join(shots, `menu-${file}.png`));
      const menus = open.filter((id) => !base.includes(id) && sized(id)).map(geometry);
      drawn[file] = { closed: drawnContrast(shot, face), open: menus.map((g) => drawnContrast(shot, g, 2)), windows: menus };
      if (file === 'theme') {
        // The open menu is drawn by GTK with fontconfig's fonts, not the page's: its emoji come
        // from the font the application gives fontconfig, or are empty boxes.
        const withEmoji = await page.evaluate(`[...document.querySelector(${JSON.stringify(selector)}).options].filter((o) => /\\p{Extended_Pictographic}/u.test(o.textContent)).length`);
        drawn[file].colourBands = menus.map((g) => colourBands(shot, g));
        assert.ok(withEmoji >= 3, `only ${withEmoji} theme names with an emoji`);
        // Every option but the highlighted one shows its emoji in colour.
        for (const bands of drawn[file].colourBands) assert.ok(bands >= withEmoji - 1, `the open theme menu draws ${bands} of its ${withEmoji} emoji in colour (see ${shot})`);
      }
      app.key('Escape');
      await waitForWindows(app.proc.pid, (ids) => ids.every((id) => base.includes(id)), `the ${file} menu to close`);
    }
    writeFileSync(join(shots, 'drawn-contrast.json'), JSON.stringify(drawn, null, 2));
    const contrasts = await page.evaluate(CONTRASTS);
    writeFileSync(join(shots, 'contrast.json'), JSON.stringify(contrasts, null, 2));
    assert.ok(contrasts.length >= MENUS.length, `only ${contrasts.length} selects on the page`);
    for (const { name, face, items } of contrasts) {
      assert.ok(face >= 4.5, `the closed "${name}" select reads at ${face}:1`);
      for (const item of items) assert.ok(item.ratio >= 4.5, `"${item.text}" in "${name}" reads at ${item.ratio}:1`);
    }
    for (const [file, { closed, open }] of Object.entries(drawn)) {
      assert.ok(closed >= 4.5, `the closed ${file} select is drawn at ${closed}:1`);
      assert.ok(open.length > 0, `no ${file} menu window was found`);
      for (const ratio of open) assert.ok(ratio >= 4.5, `the open ${file} menu is drawn at ${ratio}:1`);
    }
    page.close();
  } finally {
    await app.close();
  }
});
