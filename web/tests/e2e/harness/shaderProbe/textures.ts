import { DataTexture, LinearFilter, RGBAFormat } from 'three';

function linear(t: DataTexture): DataTexture {
  t.magFilter = LinearFilter;
  t.minFilter = LinearFilter;
  t.needsUpdate = true;
  return t;
}

/** A texture of one colour (bytes), read as raw values: sampling gives byte / 255. */
export function solidTexture(r: number, g: number, b: number, a = 255): DataTexture {
  const data = new Uint8Array(4 * 4 * 4);
  for (let i = 0; i < 16; i++) data.set([r, g, b, a], i * 4);
  return linear(new DataTexture(data, 4, 4, RGBAFormat));
}

/**
 * A 64 x 64 picture whose red rises along x and green along y, byte 40 + 3 x texel index,
 * blue 128: a displaced coordinate shows as a changed colour.
 */
export const RAMP_SIZE = 64;
export const rampByte = (texel: number) => 40 + 3 * texel;
export function rampTexture(): DataTexture {
  const data = new Uint8Array(RAMP_SIZE * RAMP_SIZE * 4);
  for (let j = 0; j < RAMP_SIZE; j++) {
    for (let i = 0; i < RAMP_SIZE; i++) data.set([rampByte(i), rampByte(j), 128, 255], (j * RAMP_SIZE + i) * 4);
  }
  return linear(new DataTexture(data, RAMP_SIZE, RAMP_SIZE, RGBAFormat));
}

/** The ramp picture sampled with linear filtering and edge clamping, as 0..1 per channel. */
export function sampleRamp(x: number, y: number): [number, number, number] {
  const along = (c: number) => rampByte(Math.min(Math.max(c * RAMP_SIZE - 0.5, 0), RAMP_SIZE - 1)) / 255;
  return [along(x), along(y), 128 / 255];
}

/** A spectrum history: the amplitude byte of each column (frequency) and row (age, 0 newest). */
export type History = (column: number, row: number) => number;
export const HISTORY_COLUMNS = 64;
export const HISTORY_ROWS = 32;

/** A 64 x 32 spectrum history texture holding `history`, filtered linearly. */
export function historyTexture(history: History): DataTexture {
  const data = new Uint8Array(HISTORY_COLUMNS * HISTORY_ROWS * 4);
  for (let row = 0; row < HISTORY_ROWS; row++) {
    for (let column = 0; column < HISTORY_COLUMNS; column++) {
      const v = history(column, row);
      data.set([v, v, v, 255], (row * HISTORY_COLUMNS + column) * 4);
    }
  }
  return linear(new DataTexture(data, HISTORY_COLUMNS, HISTORY_ROWS, RGBAFormat));
}


/** `history` at texture coordinate (s, r) as linear filtering with edge clamping reads it, 0..1. */
export function sampleHistory(history: History, s: number, r: number): number {
  const x = Math.min(Math.max(s * HISTORY_COLUMNS - 0.5, 0), HISTORY_COLUMNS - 1);
  const y = Math.min(Math.max(r * HISTORY_ROWS - 0.5, 0), HISTORY_ROWS - 1);
  const x0 = Math.floor(x);
  const y0 = Math.floor(y);
  const x1 = Math.min(x0 + 1, HISTORY_COLUMNS - 1);
  const y1 = Math.min(y0 + 1, HISTORY_ROWS - 1);
  const fx = x - x0;
  const fy = y - y0;
  const row = (yy: number) => history(x0, yy) * (1 - fx) + history(x1, yy) * fx;
  return (row(y0) * (1 - fy) + row(y1) * fy) / 255;
}
