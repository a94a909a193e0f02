import { DataTexture, LinearFilter, RGBAFormat } from 'three';
import { HISTORY_COLUMNS, HISTORY_ROWS } from '../../materials/blankTextures';

// The rolling spectrum history of the floor and the wall: a 64 x 32 texture whose row 0 is
// the newest spectrum and row 31 the oldest, refreshed on every second frame.

const ROW_BYTES = HISTORY_COLUMNS * 4;

export interface SpectrumHistory {
  texture: DataTexture;
  data: Uint8Array;
  frame: number;
  /** Spectrum index of each column, for the spectrum length it was made for. */
  columns: Uint16Array;
  columnsFor: number;
}

export function createSpectrumHistory(): SpectrumHistory {
  const data = new Uint8Array(HISTORY_COLUMNS * HISTORY_ROWS * 4);
  const texture = new DataTexture(data, HISTORY_COLUMNS, HISTORY_ROWS, RGBAFormat);
  texture.magFilter = LinearFilter;
  texture.minFilter = LinearFilter;
  texture.needsUpdate = true;
  return { texture, data, frame: 0, columns: new Uint16Array(HISTORY_COLUMNS), columnsFor: -1 };
}

/** Spectrum index of column i for a spectrum of `length` entries: the lows get more columns. */
export function columnSource(i: number, length: number): number {
  return Math.min(Math.floor((i / HISTORY_COLUMNS) ** 1.5 * length), length - 1);
}

/** Moves the history one row older and writes `spectrum` as the newest row. */
export function pushSpectrum(h: SpectrumHistory, spectrum: ArrayLike<number>, sensitivity: number): void {
  const length = spectrum.length;
  if (length === 0) return;
  if (h.columnsFor !== length) {
    for (let i = 0; i < HISTORY_COLUMNS; i++) h.columns[i] = columnSource(i, length);
    h.columnsFor = length;
  }
  const data = h.data;
  data.copyWithin(ROW_BYTES, 0, (HISTORY_ROWS - 1) * ROW_BYTES);
  for (let i = 0; i < HISTORY_COLUMNS; i++) {
    const scaled = Math.floor(spectrum[h.columns[i]] * sensitivity);
    // A negative or non-number sensitivity leaves the row flat rather than wrapping bytes.
    const value = scaled > 0 ? Math.min(255, scaled) : 0;
    const o = i * 4;
    data[o] = value;
    data[o + 1] = value;
    data[o + 2] = value;
    data[o + 3] = 255;
  }
  h.texture.needsUpdate = true;
}

/** One frame: counts it and refreshes the history on even counts. Returns whether it did. */
export function stepSpectrumHistory(h: SpectrumHistory, spectrum: ArrayLike<number>, sensitivity: number): boolean {
  h.frame = (h.frame + 1) % 1000;
  if (h.frame % 2 !== 0) return false;
  pushSpectrum(h, spectrum, sensitivity);
  return true;
}
