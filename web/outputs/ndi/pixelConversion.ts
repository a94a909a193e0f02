// Pixel conversions of the capture worker. Pictures arrive as R, G, B, A bytes per pixel (a
// canvas read-back in raster order, or a WebGL read-back bottom row first) and are read and
// written as 32-bit words, which hold R, G, B, A from the lowest byte up on the little-endian
// machines the application runs on. Buffers must therefore start on a 4-byte boundary.

import type { NdiPixelFormat } from './ndiTypes';

/** Thrown for a picture UYVY cannot carry: two pixels share one chroma pair, so rows need an even width. */
export class OddWidthError extends Error {
  constructor(width: number) {
    super(`UYVY needs an even width, got ${width}`);
  }
}

export interface RgbaPicture {
  /** One word per pixel, `width` x `height` of them. */
  words: Uint32Array;
  width: number;
  height: number;
  /** The rows run from the bottom of the picture up (a WebGL read-back). */
  bottomUp: boolean;
}

/**
 * A picture of the output size laid over each frame (the NDI overlay's text), with the span of
 * drawn pixels of each row so that rows and columns without any are not looked at.
 */
export interface OverlayLayer {
  words: Uint32Array;
  /** Per output row: first drawn column and one past the last; equal when the row has none. */
  spanStart: Int32Array;
  spanEnd: Int32Array;
}

/** The overlay layer of an un-premultiplied RGBA picture, or null when nothing in it is drawn. */
export function overlayLayer(rgba: Uint8Array | Uint8ClampedArray, width: number, height: number): OverlayLayer | null {
  const words = new Uint32Array(rgba.buffer, rgba.byteOffset, width * height);
  const spanStart = new Int32Array(height);
  const spanEnd = new Int32Array(height);
  let any = false;
  for (let y = 0; y < height; y++) {
    let first = -1;
    let last = -1;
    for (let x = 0, i = y * width; x < width; x++, i++) {
      if (words[i] >>> 24 === 0) continue;
      if (first < 0) first = x;
      last = x;
    }
    if (first >= 0) {
      spanStart[y] = first;
      spanEnd[y] = last + 1;
      any = true;
    }
  }
  return any ? { words, spanStart, spanEnd } : null;
}

/** Source-over of overlay word `o` on the opaque picture word `w`. */
function blend(w: number, o: number): number {
  const a = o >>> 24;
  if (a === 0) return w;
  if (a === 255) return o;
  const k = 255 - a;
  const r = ((o & 0xff) * a + (w & 0xff) * k + 127) / 255;
  const g = (((o >>> 8) & 0xff) * a + ((w >>> 8) & 0xff) * k + 127) / 255;
  const b = (((o >>> 16) & 0xff) * a + ((w >>> 16) & 0xff) * k + 127) / 255;
  return (r & 0xff) | ((g & 0xff) << 8) | ((b & 0xff) << 16) | 0xff000000;
}

/**
 * BT.601 studio-range UYVY of two RGBA words, as one word: U, Y0, V, Y1 from the lowest byte up.
 * Integer arithmetic; `>> 8` on a 32-bit int rounds toward minus infinity. For 8-bit inputs Y
 * stays within 16..235 and U and V within 16..240, so nothing needs clamping.
 */
function uyvyWord(w0: number, w1: number): number {
  const r0 = w0 & 0xff, g0 = (w0 >>> 8) & 0xff, b0 = (w0 >>> 16) & 0xff;
  const r1 = w1 & 0xff, g1 = (w1 >>> 8) & 0xff, b1 = (w1 >>> 16) & 0xff;
  const r = (r0 + r1) >> 1, g = (g0 + g1) >> 1, b = (b0 + b1) >> 1;
  const y0 = 16 + ((66 * r0 + 129 * g0 + 25 * b0 + 128) >> 8);
  const y1 = 16 + ((66 * r1 + 129 * g1 + 25 * b1 + 128) >> 8);
  const u = 128 + ((112 * b - 38 * r - 74 * g + 128) >> 8);
  const v = 128 + ((112 * r - 94 * g - 18 * b + 128) >> 8);
  return u | (y0 << 8) | (v << 16) | (y1 << 24);
}

/** Exchanges bytes 0 and 2 of a pixel word. */
const swapRedBlue = (w: number) => (w & 0xff00ff00) | ((w & 0x00ff0000) >>> 16) | ((w & 0x000000ff) << 16);

/**
 * Converts pictures to the output size and pixel format, laying an overlay over them. A picture
 * of another size is scaled to the nearest pixel (the "low" resize quality of a bitmap). Keeps
 * its column map between frames of the same sizes.
 */
export class PictureConverter {
  private columns = new Int32Array(0);
  private columnsFor = '';

  convert(format: NdiPixelFormat, picture: RgbaPicture, width: number, height: number, out: Uint8Array, overlay: OverlayLayer | null = null): void {
    if (format === 'uyvy' && width % 2 !== 0) throw new OddWidthError(width);
    const src = picture.words;
    if (src.length < picture.width * picture.height) throw new RangeError(`expected ${picture.width * picture.height} pixels, got ${src.length}`);
    const outWords = (width * height * (format === 'uyvy' ? 2 : 4)) >> 2;
    if (out.length < outWords * 4) throw new RangeError(`output holds ${out.length} bytes, ${outWords * 4} needed`);
    const dst = new Uint32Array(out.buffer, out.byteOffset, outWords);
    const sameWidth = picture.width === width;
    const cols = sameWidth ? null : this.columnMap(picture.width, width);
    const pairs = width >> 1;
    for (let y = 0; y < height; y++) {
      const sy = picture.height === height ? y : Math.min(picture.height - 1, Math.floor(((y + 0.5) * picture.height) / height));
      const base = (picture.bottomUp ? picture.height - 1 - sy : sy) * picture.width;
      const start = overlay ? overlay.spanStart[y] : 0;
      const end = overlay ? overlay.spanEnd[y] : 0;
      const ov = start < end ? overlay!.words : null;
      const orow = y * width;
      if (format === 'uyvy') {
        const to = y * pairs;
        if (!cols && !ov) {
          for (let p = 0, i = base; p < pairs; p++, i += 2) dst[to + p] = uyvyWord(src[i], src[i + 1]);
          continue;
        }
        for (let p = 0, x = 0; p < pairs; p++, x += 2) {
          let w0 = src[base + (cols ? cols[x] : x)];
          let w1 = src[base + (cols ? cols[x + 1] : x + 1)];
          if (ov && x + 1 >= start && x < end) {
            w0 = blend(w0, ov[orow + x]);
            w1 = blend(w1, ov[orow + x + 1]);
          }
          dst[to + p] = uyvyWord(w0, w1);
        }
        continue;
      }
      for (let x = 0; x < width; x++) {
        let w = src[base + (cols ? cols[x] : x)];
        if (ov && x >= start && x < end) w = blend(w, ov[orow + x]);
        dst[orow + x] = format === 'bgra' ? swapRedBlue(w) : w;
      }
    }
  }

  private columnMap(from: number, to: number): Int32Array {
    const key = `${from}>${to}`;
    if (key !== this.columnsFor) {
      this.columnsFor = key;
      this.columns = new Int32Array(to);
      for (let x = 0; x < to; x++) this.columns[x] = Math.min(from - 1, Math.floor(((x + 0.5) * from) / to));
    }
    return this.columns;
  }
}

const converter = new PictureConverter();

/** BT.601 studio-range RGBA to UYVY (U Y0 V Y1 per pixel pair) of a picture in raster order, or bottom up. */
export function convertRgbaToUyvy(
  rgba: Uint8Array | Uint8ClampedArray,
  width: number,
  height: number,
  out: Uint8Array = new Uint8Array(width * height * 2),
  bottomUp = false,
): Uint8Array {
  if (width % 2 !== 0) throw new OddWidthError(width);
  if (rgba.length < width * height * 4) throw new RangeError(`expected ${width * height * 4} bytes of RGBA, got ${rgba.length}`);
  const words = new Uint32Array(rgba.buffer, rgba.byteOffset, width * height);
  converter.convert('uyvy', { words, width, height, bottomUp }, width, height, out);
  return out;
}

/** Exchanges bytes 0 and 2 of every pixel, in place of a copy when `out` is the input. */
export function convertRgbaToBgra(rgba: Uint8Array | Uint8ClampedArray, out: Uint8Array = new Uint8Array(rgba.length)): Uint8Array {
  const n = rgba.length >> 2;
  const src = new Uint32Array(rgba.buffer, rgba.byteOffset, n);
  const dst = new Uint32Array(out.buffer, out.byteOffset, n);
  for (let i = 0; i < n; i++) dst[i] = swapRedBlue(src[i]);
  return out;
}
