// GLSL's built-ins and the materials' shared helpers, on the CPU, for the probe's expected
// pixels. smoothstep accepts both edge orders, as the materials' edgeStep does.

export type V3 = [number, number, number];

export const clamp = (x: number, a: number, b: number) => Math.min(Math.max(x, a), b);
export const mix = (a: number, b: number, t: number) => a + (b - a) * t;
export const mix3 = (a: V3, b: V3, t: number): V3 => [mix(a[0], b[0], t), mix(a[1], b[1], t), mix(a[2], b[2], t)];
export const add3 = (a: V3, b: V3): V3 => [a[0] + b[0], a[1] + b[1], a[2] + b[2]];
export const mul3 = (a: V3, k: number): V3 => [a[0] * k, a[1] * k, a[2] * k];
export const mulv3 = (a: V3, b: V3): V3 => [a[0] * b[0], a[1] * b[1], a[2] * b[2]];
export const fract = (x: number) => x - Math.floor(x);
export const step = (e: number, x: number) => (x < e ? 0 : 1);
export const gmod = (x: number, y: number) => x - y * Math.floor(x / y);
export function smoothstep(e0: number, e1: number, x: number): number {
  const t = clamp((x - e0) / (e1 - e0), 0, 1);
  return t * t * (3 - 2 * t);
}
export const luma = (c: V3) => 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
export const rand = (x: number, y: number) => fract(Math.sin(x * 12.9898 + y * 78.233) * 43758.5453123);

/** sRGB hex text to linear RGB, as the materials hold palette colours. */
export function linearHex(hex: string): V3 {
  const n = parseInt(hex.slice(1), 16);
  const lin = (c: number) => (c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
  return [lin(((n >> 16) & 255) / 255), lin(((n >> 8) & 255) / 255), lin((n & 255) / 255)];
}

export function hsv2rgb(h: number, s: number, v: number): V3 {
  const k = [1, 2 / 3, 1 / 3];
  return [0, 1, 2].map((i) => v * mix(1, clamp(Math.abs(fract(h + k[i]) * 6 - 3) - 1, 0, 1), s)) as V3;
}

export function rgb2hsv(c: V3): V3 {
  const [r, g, b] = c;
  const p = g >= b ? [g, b, 0, -1 / 3] : [b, g, -1, 2 / 3];
  const q = r >= p[0] ? [r, p[1], p[2], p[0]] : [p[0], p[1], p[3], r];
  const d = q[0] - Math.min(q[3], q[1]);
  const e = 1e-10;
  return [Math.abs(q[2] + (q[3] - q[1]) / (6 * d + e)), d / (q[0] + e), q[0]];
}

const mod289 = (x: number) => x - Math.floor(x * (1 / 289)) * 289;
const permute = (x: number) => mod289((x * 34 + 1) * x);

/** 2D simplex noise in its common GPU form. */
export function snoise2(vx: number, vy: number): number {
  const Cx = 0.211324865405187;
  const Cy = 0.366025403784439;
  const Cz = -0.577350269189626;
  const Cw = 0.024390243902439;
  let ix = Math.floor(vx + (vx + vy) * Cy);
  let iy = Math.floor(vy + (vx + vy) * Cy);
  const x0x = vx - ix + (ix + iy) * Cx;
  const x0y = vy - iy + (ix + iy) * Cx;
  const i1x = x0x > x0y ? 1 : 0;
  const i1y = x0x > x0y ? 0 : 1;
  const xs = [x0x, x0x + Cx - i1x, x0x + Cz];
  const ys = [x0y, x0y + Cx - i1y, x0y + Cz];
  ix = mod289(ix);
  iy = mod289(iy);
  const py = [0, i1y, 1].map((d) => permute(iy + d));
  const p = [0, i1x, 1].map((d, k) => permute(py[k] + ix + d));
  let sum = 0;
  for (let k = 0; k < 3; k++) {
    let m = Math.max(0.5 - (xs[k] * xs[k] + ys[k] * ys[k]), 0);
    m = m * m * m * m;
    const x = 2 * fract(p[k] * Cw) - 1;
    const h = Math.abs(x) - 0.5;
    const a0 = x - Math.floor(x + 0.5);
    m *= 1.79284291400159 - 0.85373472095314 * (a0 * a0 + h * h);
    sum += m * (a0 * xs[k] + h * ys[k]);
  }
  return 130 * sum;
}
