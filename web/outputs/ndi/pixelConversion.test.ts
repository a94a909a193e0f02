import { describe, expect, it } from 'vitest';
import { convertRgbaToBgra, convertRgbaToUyvy, OddWidthError } from './pixelConversion';

const pair = (a: number[], b: number[]) => new Uint8Array([...a, 255, ...b, 255]);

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

  it('refuses an odd width, whose last pixel would share chroma with the next row', () => {
    expect(() => convertRgbaToUyvy(new Uint8Array(3 * 2 * 4), 3, 2)).toThrow(OddWidthError);
    expect(() => convertRgbaToUyvy(new Uint8Array(3 * 2 * 4), 3, 2)).toThrow('UYVY needs an even width, got 3');
  });

  it('refuses a buffer shorter than the picture', () => {
    expect(() => convertRgbaToUyvy(new Uint8Array(12), 2, 2)).toThrow(RangeError);
  });
});

describe('convertRgbaToBgra', () => {
  it('exchanges red and blue and keeps green and alpha', () => {
    const rgba = new Uint8Array([1, 2, 3, 4, 250, 251, 252, 253]);
    expect([...convertRgbaToBgra(rgba)]).toEqual([3, 2, 1, 4, 252, 251, 250, 253]);
  });
});
