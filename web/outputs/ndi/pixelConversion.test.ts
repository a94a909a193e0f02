import { describe, expect, it } from 'vitest';
import { convertRgbaToBgra, convertRgbaToUyvy, OddWidthError, overlayLayer, PictureConverter } from './pixelConversion';

const pair = (a: number[], b: number[]) => new Uint8Array([...a, 255, ...b, 255]);

// The conversion as first written: one byte read per channel, one byte write per sample,
// every result clamped. The word-wise conversion must give the same bytes.
function byteWise(rgba: Uint8Array, width: number, height: number): Uint8Array {
  const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
  const out = new Uint8Array(width * height * 2);
  for (let i = 0, o = 0; i < width * height * 4; i += 8, o += 4) {
    const [r0, g0, b0] = [rgba[i], rgba[i + 1], rgba[i + 2]];
    const [r1, g1, b1] = [rgba[i + 4], rgba[i + 5], rgba[i + 6]];
    const r = (r0 + r1) >> 1, g = (g0 + g1) >> 1, b = (b0 + b1) >> 1;
    out[o] = clamp(128 + ((112 * b - 38 * r - 74 * g + 128) >> 8), 0, 255);
    out[o + 1] = clamp(16 + ((66 * r0 + 129 * g0 + 25 * b0 + 128) >> 8), 16, 235);
    out[o + 2] = clamp(128 + ((112 * r - 94 * g - 18 * b + 128) >> 8), 0, 255);
    out[o + 3] = clamp(16 + ((66 * r1 + 129 * g1 + 25 * b1 + 128) >> 8), 16, 235);
  }
  return out;
}

function randomRgba(width: number, height: number, seed: number): Uint8Array {
  const rgba = new Uint8Array(width * height * 4);
  let x = seed;
  for (let i = 0; i < rgba.length; i++) {
    x = (Math.imul(x, 1103515245) + 12345) >>> 0;
    rgba[i] = x >>> 24;
  }
  // The extremes, where a missing clamp would show.
  rgba.set([0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 255, 255].slice(0, rgba.length));
  return rgba;
}

describe('convertRgbaToUyvy', () => {
  // BT.601 studio range: reference values from the integer formula worked by hand.
  it.each([
    ['black', [0, 0, 0], [128, 16, 128, 16]],
    ['white', [255, 255, 255], [128, 235, 128, 235]],
    ['red', [255, 0, 0], [90, 82, 240, 82]],
    ['green', [0, 255, 0], [54, 144, 34, 144]],
    ['blue', [0, 0, 255], [240, 41, 110, 41]],
    ['mid grey', [128, 128, 128], [128, 126, 128, 126]],
  ])('%s', (_name, rgb, uyvy) => {
    expect([...convertRgbaToUyvy(pair(rgb, rgb), 2, 1)]).toEqual(uyvy);
  });

  it('averages the chroma of a pair and keeps each luma', () => {
    // Black then white: chroma of the mid grey (127), luma of each pixel.
    expect([...convertRgbaToUyvy(pair([0, 0, 0], [255, 255, 255]), 2, 1)]).toEqual([128, 16, 128, 235]);
    // Red then blue: the chroma of their average (127, 0, 127).
    const [u, y0, v, y1] = convertRgbaToUyvy(pair([255, 0, 0], [0, 0, 255]), 2, 1);
    expect([u, y0, v, y1]).toEqual([128 + ((112 * 127 - 38 * 127 + 128) >> 8), 82, 128 + ((112 * 127 - 18 * 127 + 128) >> 8), 41]);
  });

  it('converts every pair of a larger picture in raster order', () => {
    const width = 4, height = 2;
    const rgba = new Uint8Array(width * height * 4);
    for (let i = 0; i < width * height; i++) rgba.set(i % 2 ? [255, 255, 255, 255] : [0, 0, 0, 255], i * 4);
    const out = convertRgbaToUyvy(rgba, width, height);
    expect(out.length).toBe(16);
    for (let p = 0; p < 4; p++) expect([...out.subarray(p * 4, p * 4 + 4)]).toEqual([128, 16, 128, 235]);
  });

  it.each([
    [2, 1],
    [4, 2],
    [4, 3],
    [62, 17],
    [1280, 8],
  ])('gives the byte-wise bytes for a random picture of %i x %i', (width, height) => {
    const rgba = randomRgba(width, height, width * 31 + height);
    expect(convertRgbaToUyvy(rgba, width, height)).toEqual(byteWise(rgba, width, height));
  });

  it('reads the rows bottom up for a WebGL read-back and writes them top down', () => {
    const width = 6, height = 5;
    const rgba = randomRgba(width, height, 7);
    const flipped = new Uint8Array(rgba.length);
    for (let y = 0; y < height; y++) flipped.set(rgba.subarray(y * width * 4, (y + 1) * width * 4), (height - 1 - y) * width * 4);
    expect(convertRgbaToUyvy(flipped, width, height, undefined, true)).toEqual(byteWise(rgba, width, height));
  });

  it('refuses an odd width, whose last pixel would share chroma with the next row', () => {
    expect(() => convertRgbaToUyvy(new Uint8Array(3 * 2 * 4), 3, 2)).toThrow(OddWidthError);
    expect(() => convertRgbaToUyvy(new Uint8Array(3 * 2 * 4), 3, 2)).toThrow('UYVY needs an even width, got 3');
  });

  it('refuses a buffer shorter than the picture', () => {
    expect(() => convertRgbaToUyvy(new Uint8Array(12), 2, 2)).toThrow(RangeError);
  });
});

describe('PictureConverter', () => {
  const words = (bytes: Uint8Array) => new Uint32Array(bytes.buffer, bytes.byteOffset, bytes.length >> 2);

  it('scales a picture of another size to the nearest pixel, whatever the row order', () => {
    // 4 x 2 to 8 x 4: every pixel becomes a 2 x 2 block.
    const small = randomRgba(4, 2, 3);
    const big = new Uint8Array(8 * 4 * 4);
    for (let y = 0; y < 4; y++) for (let x = 0; x < 8; x++) big.set(small.subarray(((y >> 1) * 4 + (x >> 1)) * 4, ((y >> 1) * 4 + (x >> 1)) * 4 + 4), (y * 8 + x) * 4);
    const converter = new PictureConverter();
    const out = new Uint8Array(8 * 4 * 2);
    converter.convert('uyvy', { words: words(small), width: 4, height: 2, bottomUp: false }, 8, 4, out);
    expect(out).toEqual(byteWise(big, 8, 4));

    const smallFlipped = new Uint8Array(small.length);
    smallFlipped.set(small.subarray(16), 0);
    smallFlipped.set(small.subarray(0, 16), 16);
    const rgba = new Uint8Array(8 * 4 * 4);
    converter.convert('rgba', { words: words(smallFlipped), width: 4, height: 2, bottomUp: true }, 8, 4, rgba);
    expect(rgba).toEqual(big);
    const bgra = new Uint8Array(8 * 4 * 4);
    converter.convert('bgra', { words: words(small), width: 4, height: 2, bottomUp: false }, 8, 4, bgra);
    expect(bgra).toEqual(convertRgbaToBgra(big));
  });

  it('lays the drawn overlay pixels over the picture and leaves the rest alone', () => {
    const width = 6, height = 3;
    const picture = randomRgba(width, height, 11);
    for (let i = 3; i < picture.length; i += 4) picture[i] = 255;
    const overlay = new Uint8Array(width * height * 4);
    overlay.set([255, 255, 255, 255], (1 * width + 2) * 4); // opaque white at (2, 1)
    overlay.set([0, 0, 255, 128], (1 * width + 5) * 4); // half blue at (5, 1)
    const layer = overlayLayer(overlay, width, height)!;
    expect([...layer.spanStart, ...layer.spanEnd]).toEqual([0, 2, 0, 0, 6, 0]);

    const expected = picture.slice();
    expected.set([255, 255, 255, 255], (1 * width + 2) * 4);
    const at = (1 * width + 5) * 4;
    expected.set([Math.floor((picture[at] * 127 + 127) / 255), Math.floor((picture[at + 1] * 127 + 127) / 255), Math.floor((255 * 128 + picture[at + 2] * 127 + 127) / 255), 255], at);
    const out = new Uint8Array(width * height * 2);
    new PictureConverter().convert('uyvy', { words: words(picture), width, height, bottomUp: false }, width, height, out, layer);
    expect(out).toEqual(byteWise(expected, width, height));
  });

  it('finds nothing to lay over in a transparent overlay', () => {
    expect(overlayLayer(new Uint8Array(8 * 4 * 4), 8, 4)).toBeNull();
  });
});

describe('convertRgbaToBgra', () => {
  it('exchanges red and blue and keeps green and alpha', () => {
    const rgba = new Uint8Array([1, 2, 3, 4, 250, 251, 252, 253]);
    expect([...convertRgbaToBgra(rgba)]).toEqual([3, 2, 1, 4, 252, 251, 250, 253]);
  });
});
