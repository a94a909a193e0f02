import { describe, expect, it } from 'vitest';
import { columnSource, createSpectrumHistory, pushSpectrum, stepSpectrumHistory } from './spectrumHistory';

const row = (data: Uint8Array, r: number) => Array.from({ length: 64 }, (_, i) => data[r * 256 + i * 4]);

describe('spectrum history', () => {
  it('starts empty: 64 x 32 RGBA bytes, all zero', () => {
    const h = createSpectrumHistory();
    expect(h.data.length).toBe(8192);
    expect(h.data.every((v) => v === 0)).toBe(true);
    expect(h.texture.image.width).toBe(64);
    expect(h.texture.image.height).toBe(32);
  });

  it('gives the low frequencies more columns of a 256-entry spectrum', () => {
    const got = Array.from({ length: 64 }, (_, i) => columnSource(i, 256));
    expect(got.slice(0, 12)).toEqual([0, 0, 1, 2, 4, 5, 7, 9, 11, 13, 15, 18]);
    expect(got.slice(-3)).toEqual([238, 244, 250]);
    expect(columnSource(63, 1)).toBe(0);
  });

  it('writes the newest spectrum to row 0 as grey texels with full alpha', () => {
    const h = createSpectrumHistory();
    const spectrum = Uint8Array.from({ length: 256 }, (_, i) => i);
    pushSpectrum(h, spectrum, 1);
    expect(row(h.data, 0)).toEqual(Array.from({ length: 64 }, (_, i) => columnSource(i, 256)));
    for (let i = 0; i < 64; i++) {
      const o = i * 4;
      expect([h.data[o + 1], h.data[o + 2], h.data[o + 3]]).toEqual([h.data[o], h.data[o], 255]);
    }
    expect(row(h.data, 1).every((v) => v === 0)).toBe(true);
  });

  it.each([
    ['doubles and saturates at 255', 2, [0, 0, 2, 4, 8, 10, 14, 18], 255],
    ['0 makes the row flat', 0, [0, 0, 0, 0, 0, 0, 0, 0], 0],
    ['a negative sensitivity also makes it flat', -1, [0, 0, 0, 0, 0, 0, 0, 0], 0],
    ['fractions round down', 0.5, [0, 0, 0, 1, 2, 2, 3, 4], 125],
  ])('sensitivity: %s', (_name, sensitivity, first, last) => {
    const h = createSpectrumHistory();
    pushSpectrum(h, Uint8Array.from({ length: 256 }, (_, i) => i), sensitivity);
    const r = row(h.data, 0);
    expect(r.slice(0, 8)).toEqual(first);
    expect(r[63]).toBe(last);
  });

  it('shifts every row one older and drops the oldest', () => {
    const h = createSpectrumHistory();
    for (let n = 1; n <= 33; n++) pushSpectrum(h, new Uint8Array(256).fill(n), 1);
    // Row r holds the spectrum pushed r updates ago; the first one has fallen off.
    for (let r = 0; r < 32; r++) expect(row(h.data, r)).toEqual(new Array(64).fill(33 - r));
  });

  it('refreshes on every second frame, so 64 frames fill all 32 rows', () => {
    const h = createSpectrumHistory();
    const updates: number[] = [];
    for (let f = 1; f <= 64; f++) {
      const version = h.texture.version;
      if (stepSpectrumHistory(h, new Uint8Array(256).fill(f), 1)) updates.push(f);
      expect(h.texture.version > version).toBe(f % 2 === 0);
    }
    expect(updates.length).toBe(32);
    expect(updates[0]).toBe(2);
    expect(row(h.data, 0)[0]).toBe(64);
    expect(row(h.data, 31)[0]).toBe(2); // the oldest row is 62 frames old
  });

  it('keeps counting modulo 1000 without losing the every-second-frame rhythm', () => {
    const h = createSpectrumHistory();
    h.frame = 998;
    expect(stepSpectrumHistory(h, new Uint8Array(4), 1)).toBe(false); // 999
    expect(stepSpectrumHistory(h, new Uint8Array(4), 1)).toBe(true); // 0
    expect(h.frame).toBe(0);
  });
});
