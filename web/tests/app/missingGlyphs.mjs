// Finds the symbols a page shows as the missing-glyph box: every non-ASCII character of its text,
// taken from the live page with the font of the element that holds it, is drawn on a canvas in that
// font and compared with the drawing of a code point that no font has (which is that box) and with
// nothing drawn at all.

// Runs in the page. Private use: no font the application has draws anything for it.
function glyphProbe() {
  const NO_FONT_HAS = '\uE000';
  const canvas = document.createElement('canvas');
  canvas.width = 96;
  canvas.height = 64;
  const ctx = canvas.getContext('2d', { willReadFrequently: true });
  const draw = (text, font) => {
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    ctx.font = font;
    ctx.textBaseline = 'middle';
    ctx.fillStyle = '#000';
    ctx.fillText(text, 8, canvas.height / 2);
    return ctx.getImageData(0, 0, canvas.width, canvas.height).data;
  };
  const blank = (pixels) => pixels.every((v, i) => i % 4 !== 3 || v === 0);
  const same = (a, b) => a.every((v, i) => v === b[i]);
  // The element's family, style and weight at a size large enough to tell drawings apart.
  const fontOf = (element) => {
    const s = getComputedStyle(element);
    return `${s.fontStyle} ${s.fontWeight} 32px ${s.fontFamily}`;
  };
  const shown = (text, element) => {
    const transform = getComputedStyle(element).textTransform;
    return transform === 'uppercase' ? text.toUpperCase() : transform === 'lowercase' ? text.toLowerCase() : text;
  };
  const describe = (element) => {
    const section = element.closest('[data-section]')?.dataset.section;
    const titled = element.closest('[title]')?.title;
    const what = `<${element.tagName.toLowerCase()}> "${element.textContent.trim().slice(0, 40)}"`;
    return [section && `section ${section}`, titled && `title "${titled}"`, what].filter(Boolean).join(', ');
  };
  return {
    /** 'glyph', or 'box' (drawn as a code point no font has) or 'blank' (nothing drawn). */
    verdict(text, font) {
      const pixels = draw(text, font);
      if (blank(pixels)) return 'blank';
      return same(pixels, draw(NO_FONT_HAS, font)) ? 'box' : 'glyph';
    },
    fontOf,
    /** Each non-ASCII, non-space character (with its combining marks and joined emoji) of the
     *  page's text, once per font it is shown in, with where it was first seen. */
    symbols() {
      const found = new Map();
      const clusters = new Intl.Segmenter(undefined, { granularity: 'grapheme' });
      const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const element = node.parentElement;
        if (!element || !/[^\x00-\x7F]/.test(node.data) || element.closest('script, style, noscript, template')) continue;
        const font = fontOf(element);
        for (const { segment } of clusters.segment(shown(node.data, element))) {
          if (!/[^\x00-\x7F]/.test(segment) || /^[\s\p{Cf}]+$/u.test(segment)) continue;
          const key = `${segment}\n${font}`;
          if (!found.has(key)) found.set(key, { text: segment, font, where: describe(element) });
        }
      }
      return [...found.values()];
    },
  };
}

/** Puts the probe on the page as `window.__glyphProbe`. */
export async function installGlyphProbe(page) {
  await page.evaluate(`(window.__glyphProbe = (${glyphProbe.toString()})(), true)`);
}

/** The probe's verdict on `text` drawn in `font` (loading the font's parts it needs first). */
export async function glyphVerdict(page, text, font) {
  await page.evaluateAsync(`document.fonts.load(${JSON.stringify(font)}, ${JSON.stringify(text)})`);
  return page.evaluate(`window.__glyphProbe.verdict(${JSON.stringify(text)}, ${JSON.stringify(font)})`);
}

/**
 * Every symbol the page shows now, with its verdict: { text, codePoints, font, where, verdict }.
 * Web fonts come in parts, each fetched when a character first needs it: all that the symbols need
 * are loaded before anything is drawn.
 */
export async function shownSymbols(page) {
  const symbols = await page.evaluate('window.__glyphProbe.symbols()');
  await page.evaluateAsync(`Promise.all(${JSON.stringify(symbols)}.map(({ text, font }) => document.fonts.load(font, text)))`);
  const verdicts = await page.evaluate(`${JSON.stringify(symbols)}.map(({ text, font }) => window.__glyphProbe.verdict(text, font))`);
  return symbols.map((symbol, i) => ({
    ...symbol,
    codePoints: [...symbol.text].map((c) => `U+${c.codePointAt(0).toString(16).toUpperCase().padStart(4, '0')}`).join(' '),
    verdict: verdicts[i],
  }));
}
