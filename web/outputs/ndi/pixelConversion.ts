// Pixel conversions of the capture worker. The read-back of an opaque canvas gives R, G, B, A
// bytes per pixel in raster order.

/** Thrown for a picture UYVY cannot carry: two pixels share one chroma pair, so rows need an even width. */
export class OddWidthError extends Error {
  constructor(width: number) {
    super(`UYVY needs an even width, got ${width}`);
  }
}

const clamp = (v: number, lo: number, hi: number) => (v < lo ? lo : v > hi ? hi : v);

/**
 * BT.601 studio-range RGBA to UYVY (U Y0 V Y1 per pixel pair), in integer arithmetic. `>> 8`
 * on a 32-bit int is an arithmetic shift, which rounds toward minus infinity as intended.
 */
export function convertRgbaToUyvy(
  rgba: Uint8Array | Uint8ClampedArray,
  width: number,
  height: number,
  out: Uint8Array = new Uint8Array(width * height * 2),
): Uint8Array {
  if (width % 2 !== 0) throw new OddWidthError(width);
  const pixels = width * height;
  if (rgba.length < pixels * 4) throw new RangeError(`expected ${pixels * 4} bytes of RGBA, got ${rgba.length}`);
  if (out.length < pixels * 2) throw new RangeError(`output holds ${out.length} bytes, ${pixels * 2} needed`);
  for (let i = 0, o = 0; i < pixels * 4; i += 8, o += 4) {
    const r0 = rgba[i], g0 = rgba[i + 1], b0 = rgba[i + 2];
    const r1 = rgba[i + 4], g1 = rgba[i + 5], b1 = rgba[i + 6];
    const y0 = 16 + ((66 * r0 + 129 * g0 + 25 * b0 + 128) >> 8);
    const y1 = 16 + ((66 * r1 + 129 * g1 + 25 * b1 + 128) >> 8);
    const r = (r0 + r1) >> 1, g = (g0 + g1) >> 1, b = (b0 + b1) >> 1;
    const u = 128 + ((112 * b - 38 * r - 74 * g + 128) >> 8);
    const v = 128 + ((112 * r - 94 * g - 18 * b + 128) >> 8);
    out[o] = clamp(u, 0, 255);
    out[o + 1] = clamp(y0, 16, 235);
    out[o + 2] = clamp(v, 0, 255);
    out[o + 3] = clamp(y1, 16, 235);
  }
  return out;
}

/** Exchanges bytes 0 and 2 of every pixel, in place of a copy when `out` is the input. */
export function convertRgbaToBgra(rgba: Uint8Array | Uint8ClampedArray, out: Uint8Array = new Uint8Array(rgba.length)): Uint8Array {
  const n = rgba.length >> 2;
  const src = new Uint32Array(rgba.buffer, rgba.byteOffset, n);
  const dst = new Uint32Array(out.buffer, out.byteOffset, n);
  for (let i = 0; i < n; i++) {
    const w = src[i];
    dst[i] = (w & 0xff00ff00) | ((w & 0x00ff0000) >>> 16) | ((w & 0x000000ff) << 16);
  }
  return out;
}
