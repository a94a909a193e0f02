// Probe cases: uniform sets per material, a pixel, and that pixel as the material's formula
// computes it on the CPU. The probe renders into a float target with blending off, so the
// pixel is the fragment's own (colour, alpha) in linear light; a discarded fragment leaves
// the clear value (0, 0, 0, 0).
import type { ShaderMaterial } from 'three';
import type { registeredMaterials } from '../../../../visuals/materials/registry';
import {
  add3,
  clamp,
  fract,
  gmod,
  hsv2rgb,
  linearHex,
  luma,
  mix,
  mix3,
  mul3,
  mulv3,
  rand,
  rgb2hsv,
  smoothstep,
  snoise2,
  step,
  type V3,
} from './glslMath';
import { historyTexture, rampTexture, sampleHistory, sampleRamp, solidTexture, type History } from './textures';

export interface PixelCase {
  material: keyof typeof registeredMaterials;
  label: string;
  /**
   * points: one point at `attributes` x, y, z; plane: a 1-segment square filling the view;
   * grid: 32 x 32 segments; triangle: the one triangle `triangle`.
   */
  kind: 'points' | 'plane' | 'grid' | 'triangle';
  attributes?: Record<string, number>;
  triangle?: { position: V3; normal: V3; uv: [number, number] }[];
  setUp: (m: ShaderMaterial) => void;
  /** Pixel in render-target coordinates (origin bottom left). */
  pixel: [number, number];
  expected: (size: number) => number[];
  tolerance: number;
}

type U = Record<string, unknown>;
const set = (values: U) => (m: ShaderMaterial) => {
  for (const [k, v] of Object.entries(values)) {
    if (typeof v === 'string') (m.uniforms[k].value as { set: (s: string) => void }).set(v);
    else m.uniforms[k].value = v;
  }
};
const rgba = (c: V3, a: number) => [c[0], c[1], c[2], a];
const CLEAR = [0, 0, 0, 0];
// The probe's orthographic camera sits at z = 2 looking down -z over x, y in -1..1.
const CAMERA_Z = 2;
const uvOf = (px: number, py: number, size: number) => [(px + 0.5) / size, (py + 0.5) / size];

/** Point coordinate of a pixel inside a sprite of `pointSize` centred at view (x, y). */
function pointCoord(px: number, py: number, x: number, y: number, pointSize: number, size: number): [number, number] {
  const cx = (x + 1) * 0.5 * size;
  const cy = (y + 1) * 0.5 * size;
  return [(px + 0.5 - cx) / pointSize + 0.5, 0.5 - (py + 0.5 - cy) / pointSize];
}

// ---- Surfaces drawn on the 32 x 32 grid ---------------------------------------------------

const GRID = 32;

/**
 * Varyings of a grid surface at a pixel as the rasteriser gives them: computed per vertex,
 * interpolated linearly over the cell's triangle (the plane splits each cell along the
 * diagonal from its lower left to its upper right), with their change per pixel across x
 * and y (what fwidth sums). A pixel centre on that diagonal would depend on the tie rule:
 * cases avoid it.
 */
function onGrid(px: number, py: number, size: number, vertex: (u: number, v: number) => number[]) {
  const cell = size / GRID;
  const gx = (px + 0.5) / cell;
  const gy = (py + 0.5) / cell;
  const ix = Math.floor(gx);
  const iy = Math.floor(gy);
  const s = gx - ix;
  const t = gy - iy;
  const at = (i: number, j: number) => vertex(i / GRID, j / GRID);
  const [a, b, c, d] = [at(ix, iy + 1), at(ix, iy), at(ix + 1, iy), at(ix + 1, iy + 1)];
  // Upper left triangle (a, b, d) above the diagonal, lower right (b, c, d) below it.
  const triangle = (upper: boolean) => {
    const dS = b.map((_, k) => (upper ? d[k] - a[k] : c[k] - b[k]));
    const dT = b.map((_, k) => (upper ? a[k] - b[k] : d[k] - c[k]));
    return {
      value: b.map((bk, k) => bk + s * dS[k] + t * dT[k]),
      fwidth: b.map((_, k) => (Math.abs(dS[k]) + Math.abs(dT[k])) / cell),
    };
  };
  const chosen = triangle(t > s);
  if (s === t && triangle(false).fwidth.some((w, k) => Math.abs(w - triangle(true).fwidth[k]) > 1e-9)) {
    throw new Error(`pixel ${px}, ${py} lies on a cell diagonal where the two triangles differ`);
  }
  return chosen;
}

// ---- FloorCymaticMaterial -------------------------------------------------------------

/** The floor's vertex stage at (u, v): height E, smoothed amplitude a and bass hit b. */
function floorVertex(history: History, G: number, lowBoost = 0.5) {
  return (u: number, v: number) => {
    const h = (s: number, r: number) => sampleHistory(history, clamp(s, 0, 1), clamp(r, 0, 1));
    const a =
      0.3 * h(u, v) + 0.15 * (h(u + 0.025, v) + h(u - 0.025, v)) + 0.1 * (h(u + 0.05, v) + h(u - 0.05, v)) + 0.1 * (h(u, v + 0.03) + h(u, v - 0.03));
    const b = smoothstep(0.3, 0.7, h(0.05, v) + 0.5 * h(0.15, v));
    let E = 8 * G * a;
    E *= 1 + lowBoost * (1 - smoothstep(0, 0.3, u));
    E *= 1 + 0.3 * smoothstep(0.25, 0.5, u) * (1 - smoothstep(0.5, 0.75, u));
    E = Math.max(E, 0) ** 1.1;
    return [Math.max(E * (1 - 0.4 * v), 0), a, b];
  };
}

function floorExpected(history: History, G: number, t: number, opacity: number, pal: [string, string, string], px: number, py: number) {
  return (size: number) => {
    const [f, tau] = uvOf(px, py, size);
    const { value, fwidth } = onGrid(px, py, size, floorVertex(history, G));
    const [E, a, b] = value;
    const fw = fwidth[0];
    const [Pri, Sec, Acc] = pal.map(linearHex);
    const I = clamp(0.15 * E + 0.8 * a + 0.2, 0, 1);
    const F = I * (0.7 + 0.3 * (0.5 + 0.5 * Math.sin(3 * 6.28318 * f + 2 * t))) * (0.7 + 0.3 * Math.sin(10 * (2 * Math.abs(f - 0.5)) - 4 * t));
    let c = mul3(Pri, 0.8);
    c = mix3(c, mul3(Pri, 1.5), F);
    c = mix3(c, mul3(Sec, 1.2), 0.4 * F * (0.5 + 0.5 * Math.sin(3.14159 * f + t)));
    c = mix3(c, mul3(Acc, 2), smoothstep(0.5, 1, F));
    c = add3(c, mul3(Pri, 0.15));
    c = add3(c, mul3(Acc, 0.6 * 20 * fw));
    c = mul3(c, 1 + 0.5 * b);
    const alpha = clamp(Math.max(opacity * (1 - 0.4 * tau) * (0.6 + 0.5 * F), 0.3 * opacity), 0, 1);
    return rgba(c, alpha);
  };
}

/** A history given as one byte is flat; null leaves the material's own empty placeholder. */
const historyOf = (history: number | History | null): History => (typeof history === 'function' ? history : () => history ?? 0);

function floorCase(label: string, history: number | History | null, G: number, t: number, opacity: number, pal: [string, string, string], pixel: [number, number]): PixelCase {
  return {
    material: 'FloorCymaticMaterial',
    label,
    kind: 'grid',
    setUp: set({
      ...(history === null ? {} : { uHistoryTexture: historyTexture(historyOf(history)) }),
      uFrequencyScale: G,
      uTime: t,
      uOpacity: opacity,
      uColorPrimary: pal[0],
      uColorSecondary: pal[1],
      uColorAccent: pal[2],
    }),
    pixel,
    expected: floorExpected(historyOf(history), G, t, opacity, pal, pixel[0], pixel[1]),
    tolerance: 0.01,
  };
}

// ---- WallCymaticMaterial --------------------------------------------------------------

/** The wall's vertex stage at (u, v): frequency runs up the wall, age across it. */
function wallVertex(history: History, G: number) {
  return (u: number, v: number) => {
    const a = sampleHistory(history, v, u);
    let E = 5 * G * a;
    E *= 1 + 0.1 * (1 - smoothstep(0, 0.3, v));
    E = Math.max(E, 0) ** 1.02;
    return [E * (1 - 0.6 * u), a];
  };
}

function wallExpected(history: History, G: number, t: number, opacity: number, pal: [string, string, string], px: number, py: number) {
  return (size: number) => {
    const [tau, f] = uvOf(px, py, size);
    const { value, fwidth } = onGrid(px, py, size, wallVertex(history, G));
    const [E, a] = value;
    const fw = fwidth[0];
    const [Pri, Sec, Acc] = pal.map(linearHex);
    const I = clamp(0.12 * E + 0.3 * a, 0, 1);
    const deep = mul3(Pri, 0.2);
    const main = mul3(Pri, 1.2);
    const hot = mul3(Sec, 1.5);
    const peak = mul3(Acc, 2);
    let c: V3;
    if (I < 0.25) c = mix3(deep, main, 4 * I);
    else if (I < 0.5) c = mix3(main, hot, 4 * (I - 0.25));
    else if (I < 0.75) c = mix3(hot, peak, 4 * (I - 0.5));
    else c = mix3(peak, [1, 1, 1], 4 * (I - 0.75));
    c = add3(c, mul3(Sec, 0.4 * I * (0.5 + 0.5 * Math.sin(3.14159 * 8 * f + 3 * t)) ** 3));
    const g = (30 * fw) ** 0.8;
    c = add3(c, add3(mul3(Acc, 1.2 * g), mul3(Sec, 0.5 * g)));
    const p = smoothstep(0.6, 0.9, I);
    c = add3(c, mul3([1, 1, 1], 0.6 * p * Math.max(0, Math.sin(15 * t + 20 * f)) ** 8));
    c = add3(c, mul3(Pri, 0.3 * I * (0.5 + 0.5 * Math.sin(10 * tau - 5 * t)) ** 2 * (1 - smoothstep(0, 0.5, tau))));
    c = mix3(c, mulv3(mul3(c, 1.5), mix3(Pri, Sec, f)), 0.2);
    c = add3(c, mul3(Pri, 0.15));
    const alpha = clamp(opacity * (1 - 0.5 * tau) * (0.4 + 0.6 * I * I) + 0.3 * p + 0.2 * g, 0, 1);
    return rgba(c, alpha);
  };
}

function wallCase(label: string, history: number | History, G: number, t: number, opacity: number, pal: [string, string, string], pixel: [number, number]): PixelCase {
  return {
    material: 'WallCymaticMaterial',
    label,
    kind: 'grid',
    setUp: set({
      uHistoryTexture: historyTexture(historyOf(history)),
      uFrequencyScale: G,
      uTime: t,
      uOpacity: opacity,
      uColorPrimary: pal[0],
      uColorSecondary: pal[1],
      uColorAccent: pal[2],
    }),
    pixel,
    expected: wallExpected(historyOf(history), G, t, opacity, pal, pixel[0], pixel[1]),
    tolerance: 0.01,
  };
}

// ---- ImageBackgroundMaterial -------------------------------------------------------------

interface ImageUniforms {
  t: number;
  A: number;
  Bs: number;
  Md: number;
  Hi: number;
  S: number;
}

/** The picture's colour at the displaced coordinate, with the split of red and blue. */
type ImagePicture = () => number[];

/** A one-colour picture: every displacement reads the same. */
function solidPicture(colour: [number, number, number, number]): ImagePicture {
  return () => colour.map((c) => c / 255);
}

/**
 * The ramp picture, displaced by the bass wave only (the cases using it keep mid, high and
 * level at 0, so the noise warps, jitter and glitch add nothing).
 */
function rampPicture(u: ImageUniforms, px: number, py: number, size: number): ImagePicture {
  return () => {
    const [x, y] = uvOf(px, py, size);
    const rho = Math.hypot(x - 0.5, y - 0.5);
    const w1 = 0.025 * u.Bs * u.S * Math.sin(25 * rho - 4 * u.t);
    const z = 1 + 0.08 * u.A + 0.02 * Math.sin(1.5 * u.t);
    const dx = (x - 0.5) / z + 0.5 + w1;
    const dy = (y - 0.5) / z + 0.5 + 0.6 * w1;
    const s = 0.003 * u.S + 0.012 * u.Bs * u.S;
    return [sampleRamp(dx + s, dy + 0.5 * s)[0], sampleRamp(dx, dy)[1], sampleRamp(dx - s, dy - 0.5 * s)[2], 1];
  };
}

function imageCase(label: string, picture: [number, number, number, number] | 'ramp', u: ImageUniforms, pixel: [number, number]): PixelCase {
  return {
    material: 'ImageBackgroundMaterial',
    label,
    kind: 'plane',
    setUp: set({
      uTexture: picture === 'ramp' ? rampTexture() : solidTexture(...picture),
      uTime: u.t,
      uAudioData: u.A,
      uBass: u.Bs,
      uMid: u.Md,
      uHigh: u.Hi,
      uDistortionStrength: u.S,
    }),
    pixel,
    expected: (size) => {
      const [x, y] = uvOf(pixel[0], pixel[1], size);
      const rho = Math.hypot(x - 0.5, y - 0.5);
      const read = picture === 'ramp' ? rampPicture(u, pixel[0], pixel[1], size) : solidPicture(picture);
      const [r, g, b, alpha] = read();
      let c: V3 = [r, g, b];
      c = c.map((v) => (v - 0.5) * (1 + 0.3 * u.A) + 0.5) as V3;
      c = mix3([luma(c), luma(c), luma(c)], c, 1 + 0.4 * u.Bs);
      c = add3(c, mul3(c, smoothstep(0.6, 1, luma(c)) * 0.5 * u.Bs));
      c = mul3(c, 1 + 0.5 * u.Bs ** 1.5);
      c = mul3(c, clamp(1 - 0.6 * rho + 0.3 * u.A, 0, 1));
      const scan = 0.05 * u.Hi * (0.5 + 0.5 * Math.sin(400 * y + 2 * u.t)) ** 8;
      const grain = 0.04 * (0.5 + 0.5 * u.A) * snoise2(600 * x + 15 * u.t, 600 * y + 15 * u.t);
      c = c.map((v) => v - scan + grain) as V3;
      c = add3(c, mul3([0.2, 0.1, 0.3], smoothstep(0.4, 0.7, rho) * 0.3 * u.Bs));
      return rgba(c, alpha);
    },
    tolerance: 0.01,
  };
}

// ---- VideoOverlayMaterial (a one-colour picture) ----------------------------------------

interface OverlayUniforms {
  t: number;
  Bs: number;
  Md: number;
  Hi: number;
  holo: number;
  I: number;
  opacity: number;
}

function overlayExpected(colour: [number, number, number, number], u: OverlayUniforms, px: number, py: number) {
  return (size: number): number[] => {
    const [x, y] = uvOf(px, py, size);
    const base: V3 = [colour[0] / 255, colour[1] / 255, colour[2] / 255];
    let col: V3 = base;
    if (u.holo > 0.5) {
      const { t, I, Bs, Md, Hi } = u;
      const r = Math.hypot(x - 0.5, y - 0.5);
      const a = Math.atan2(y - 0.5, x - 0.5);
      const L = luma(base);
      const tint = mix3([0.4, 0.8, 1.0], [0.9, 0.3, 0.8], 0.3 * (0.5 + 0.5 * Math.sin(0.5 * t + 3 * r)));
      col = mix3(base, add3(mulv3(base, tint), mul3(tint, 0.2 * L)), 0.6 * I);
      col = [mix(col[0], base[0], 0.7 * I), col[1], mix(col[2], base[2], 0.7 * I)];
      const phi = 3 * a + 6 * r - 1.5 * t;
      const foil: V3 = [0.5 + 0.5 * Math.sin(phi), 0.5 + 0.5 * Math.sin(phi + 2.094), 0.5 + 0.5 * Math.sin(phi + 4.188)];
      col = add3(col, mul3(foil, (1 - 2 * Math.abs(L - 0.5)) ** 2 * smoothstep(0.2, 0.5, r) * 0.25 * I * (1 + 0.5 * Md)));
      const s1 = 0.5 + 0.5 * Math.sin(300 * y + 15 * t);
      const s2 = 0.5 + 0.5 * Math.sin(150 * y - 10.5 * t);
      col = mul3(col, 1 - 0.15 * I * s1 ** 3 * s2 ** 2);
      col = mul3(col, (1 - 0.3 * I * rand(Math.floor(24 * t), 0) ** 8) * (1 - 0.4 * Bs * I * step(0.95, rand(Math.floor(8 * t), Bs))));
      col = add3(col, mul3(hsv2rgb(0.3 * fract(0.15 * t + 0.5 * a) + 0.5, 0.8, 1), smoothstep(0.3, 0.8, (1.8 * r) ** 2) * I * (0.5 + 0.8 * Bs)));
      const b = 8 * x + 0.3 * t;
      const beam = Math.abs(Math.sin(3.14159 * b)) ** 20 * smoothstep(0, 0.3, y) * smoothstep(1, 0.7, y);
      col = add3(col, mul3(mix3([0.3, 0.8, 1.0], [1.0, 0.5, 0.8], 0.5 + 0.5 * Math.sin(t + b)), beam * 0.15 * I * (0.3 + 0.7 * Hi)));
      if (Bs > 0.6) {
        // Tear glitch: a one-colour picture reads the same wherever the band shifts it.
        const g = 2.5 * (Bs - 0.6) * I;
        const y0 = fract(3 * t + rand(Math.floor(10 * t), 0));
        const w = smoothstep(y0 - 0.02, y0, y) * smoothstep(y0 + 0.04, y0 + 0.02, y);
        col = mix3(col, mulv3(tint, base), 0.8 * w * g);
        col = [mix(col[0], base[0], 0.5 * w), col[1], mix(col[2], base[2], 0.5 * w)];
      }
      // The outline adds nothing (a flat picture has no edges); the grain's hash of large
      // arguments is left to the tolerance.
      col = add3(col, mul3(col, 0.3 * I * smoothstep(0.5, 1, L)));
      const hsv = rgb2hsv(col);
      col = hsv2rgb(hsv[0], Math.min(1, hsv[1] * (1 + 0.3 * I)), Math.min(1, hsv[2] * (1 + 0.1 * I)));
      col = mul3(col, 1 - 0.3 * (1.2 * r) ** 2);
    }
    const p = [2 * x - 1, 2 * y - 1];
    const k = p.map((v) => Math.abs(v) - 0.8 + 0.25);
    const delta = Math.min(Math.max(k[0], k[1]), 0) + Math.hypot(Math.max(k[0], 0), Math.max(k[1], 0)) - 0.25;
    const frame = 1 - smoothstep(0, 0.2, delta);
    return rgba(col, (colour[3] / 255) * u.opacity * frame);
  };
}

function overlayCase(label: string, colour: [number, number, number, number], u: OverlayUniforms, pixel: [number, number], tolerance: number): PixelCase {
  return {
    material: 'VideoOverlayMaterial',
    label,
    kind: 'plane',
    setUp: set({
      map: solidTexture(...colour),
      opacity: u.opacity,
      uTime: u.t,
      uBass: u.Bs,
      uMid: u.Md,
      uHigh: u.Hi,
      uHolographic: u.holo,
      uHolographicIntensity: u.I,
    }),
    pixel,
    expected: overlayExpected(colour, u, pixel[0], pixel[1]),
    tolerance,
  };
}

// ---- SphereMaterial on a flat square facing the camera (no rim there) --------------------

function sphereCase(label: string, hasVideo: number, hasWebcam: number, pixel: [number, number]): PixelCase {
  const video: [number, number, number] = [200, 40, 90];
  const webcam: [number, number, number] = [30, 160, 220];
  const u = { videoOpacity: 0.7, webcamOpacity: 0.9, opacity: 0.55 };
  return {
    material: 'SphereMaterial',
    label,
    kind: 'plane',
    setUp: set({
      uVideoTexture: solidTexture(...video),
      uWebcamTexture: solidTexture(...webcam),
      uHasVideo: hasVideo,
      uHasWebcam: hasWebcam,
      uVideoOpacity: u.videoOpacity,
      uWebcamOpacity: u.webcamOpacity,
      uOpacity: u.opacity,
      uTime: 0,
    }),
    pixel,
    expected: (size) => {
      const [x] = uvOf(pixel[0], pixel[1], size);
      const videoQuarter = Math.floor(4 * x) % 2 === 1;
      const v = mul3(video.map((c) => c / 255) as V3, 1.3);
      const w = mul3(webcam.map((c) => c / 255) as V3, 1.3);
      let col: V3 = [0, 0, 0];
      if (videoQuarter) {
        if (hasVideo > 0.5) col = mul3(v, u.videoOpacity);
      } else if (hasWebcam > 0.5) col = mul3(w, u.webcamOpacity);
      else if (hasVideo > 0.5) col = mul3(v, u.videoOpacity);
      return rgba(col, u.opacity);
    },
    tolerance: 0.005,
  };
}

// ---- Materials on one triangle with tilted normals ---------------------------------------

/**
 * Whether the pixel's centre falls inside the triangle whose corners sit at these view
 * positions (the orthographic view maps x, y in -1..1 onto the target), and if so an
 * interpolator of per-corner values by its barycentric weights.
 */
function onTriangle(pixel: [number, number], size: number, corners: V3[]) {
  const [p0, p1, p2] = corners.map((q) => [((q[0] + 1) * size) / 2, ((q[1] + 1) * size) / 2]);
  const [x, y] = [pixel[0] + 0.5, pixel[1] + 0.5];
  const area = (p1[0] - p0[0]) * (p2[1] - p0[1]) - (p2[0] - p0[0]) * (p1[1] - p0[1]);
  const w1 = ((x - p0[0]) * (p2[1] - p0[1]) - (p2[0] - p0[0]) * (y - p0[1])) / area;
  const w2 = ((p1[0] - p0[0]) * (y - p0[1]) - (x - p0[0]) * (p1[1] - p0[1])) / area;
  const w = [1 - w1 - w2, w1, w2];
  if (w.some((k) => k < 0)) return null;
  return (pick: (i: number) => V3) => [0, 1, 2].reduce<V3>((sum, i) => add3(sum, mul3(pick(i), w[i])), [0, 0, 0]);
}

/**
 * A vortex video sphere's triangle seen edge-on enough for its rim: the rim glows in the
 * accent colour, brighter with the bass.
 */
function vortexSphereCase(label: string, vertices: SphereVertex[], bass: number, pixel: [number, number]): PixelCase {
  const video: [number, number, number] = [60, 120, 200];
  const glow = '#bc00ff';
  const opacity = 0.8;
  return {
    material: 'VortexVideoSphereMaterial',
    label,
    kind: 'triangle',
    triangle: vertices.map((v) => ({ ...v, uv: [0, 0] as [number, number] })),
    setUp: set({ uVideoTexture: solidTexture(...video), uOpacity: opacity, uHasWebcam: 0, uGlowColor: glow, uBass: bass }),
    pixel,
    expected: (size) => {
      const at = onTriangle(pixel, size, vertices.map((v) => v.position));
      if (!at) return CLEAR;
      // The view-space normal, normalised per vertex and interpolated as it is.
      const n = at((i) => norm3(vertices[i].normal));
      const facing = n[2];
      if (facing < 0) return CLEAR;
      const edge = 1 - facing;
      const ring = smoothstep(0.6, 0.8, edge) * smoothstep(1, 0.85, edge);
      const col = add3(mul3(video.map((c) => c / 255) as V3, opacity), mul3(linearHex(glow), ring * (0.5 + 2 * bass) * opacity));
      return rgba(col, opacity * smoothstep(0, 0.2, facing));
    },
    tolerance: 0.01,
  };
}


interface SphereVertex {
  position: V3;
  normal: V3;
}

const norm3 = (v: V3): V3 => mul3(v, 1 / Math.hypot(...v));
const dot3 = (a: V3, b: V3) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];

/**
 * One triangle of the sphere's surface, drawn at t = 0 (no pulse) with breath 1. With an
 * explosion its vertices must all sit at the origin, where the per-vertex random direction
 * is exactly (-1, -1, -1) (the hash of 0); their normals alone then spread the triangle.
 * Quarter 1 (a video quarter) everywhere.
 */
function sphereTriangleCase(label: string, vertices: SphereVertex[], u: { A: number; explosion: number; hasVideo: number }, pixel: [number, number]): PixelCase {
  const video: [number, number, number] = [200, 40, 90];
  const [c1, c2] = ['#00ffff', '#ff8800'];
  const opacity = 0.9;
  const r: V3 = [-1, -1, -1];
  if (u.explosion > 0 && vertices.some((v) => v.position.some((c) => c !== 0))) throw new Error('an exploding triangle starts at the origin');
  const placed = vertices.map(({ position, normal }) => {
    const e = norm3(add3(mul3(normal, 0.4), mul3(r, 0.6)));
    const distance = u.explosion * (2 + 1.5 * Math.hypot(...r));
    return { q: add3(position, mul3(e, distance)), normal };
  });
  return {
    material: 'SphereMaterial',
    label,
    kind: 'triangle',
    triangle: vertices.map((v) => ({ ...v, uv: [0.3, 0.5] as [number, number] })),
    setUp: set({
      uVideoTexture: solidTexture(...video),
      uHasVideo: u.hasVideo,
      uHasWebcam: 0,
      uVideoOpacity: 0.8,
      uOpacity: opacity,
      uColor1: c1,
      uColor2: c2,
      uAudioData: u.A,
      uExplosion: u.explosion,
      uTime: 0,
    }),
    pixel,
    expected: (size) => {
      const at = onTriangle(pixel, size, placed.map(({ q }) => q));
      if (!at) return CLEAR;
      const q = at((i) => placed[i].q);
      const n = at((i) => placed[i].normal);
      const edge = smoothstep(0.7, 1, 1 - Math.abs(dot3(norm3(n), norm3(add3([0, 0, CAMERA_Z], mul3(q, -1))))));
      const glow = add3(mul3(mix3(linearHex(c1), linearHex(c2), 0.5), 1.5 + 0.5 * u.A), mul3(linearHex(c2), 2 * u.explosion));
      const picture = u.hasVideo > 0.5 ? mul3(video.map((c) => (1.3 * c) / 255) as V3, 0.8) : ([0, 0, 0] as V3);
      const col = mix3(add3(picture, mul3(glow, 0.4 * edge)), [1, 1, 1], 0.3 * u.explosion);
      return rgba(col, opacity);
    },
    tolerance: 0.01,
  };
}

// ---- Point sprites ----------------------------------------------------------------------

interface SnowflakeSprite {
  aRandom: number;
  t: number;
  /** uAudioData */
  A: number;
  uScale: number;
  /** the point's x; it sits on the x axis, so the music pushes it along x */
  x: number;
}

function snowflakeCase(label: string, p: SnowflakeSprite, pal: [string, string, string], pixel: [number, number]): PixelCase {
  const opacity = 0.8;
  const { aRandom, t, A } = p;
  return {
    material: 'SnowflakeMaterial',
    label,
    kind: 'points',
    attributes: { x: p.x, aRandom, aSize: 1 },
    setUp: set({ uTime: t, uAudioData: A, uScale: p.uScale, uOpacity: opacity, uColorPrimary: pal[0], uColorSecondary: pal[1], uColorAccent: pal[2] }),
    pixel,
    expected: (size) => {
      // Outward along the horizontal direction (+x here, or up for a point on the axis), then a wobble in x and z.
      const out = Math.abs(p.x) < 0.001 ? [0, 1] : [Math.sign(p.x), 0];
      const push = 0.5 * A * (0.5 + aRandom);
      const qx = p.x + out[0] * push + 0.05 * A * Math.sin(10 * t + 100 * aRandom);
      const qy = out[1] * push;
      const qz = 0.05 * A * Math.cos(10 * t + 100 * aRandom);
      const S = 0.5 + 0.5 * Math.sin(t * (3 + 5 * aRandom) + 6.28 * aRandom);
      const pop = (0.5 + 0.5 * Math.sin(t * (2 + 3 * aRandom) + 2 * 6.28 * aRandom)) ** 4;
      const B = mix(mix(S, 1, 0.7 * pop), 1, 0.5 * A);
      const pointSize = (70 * (1 + 1.5 * A) * p.uScale * (1 + 0.3 * B) * 2) / (CAMERA_Z - qz);
      const theta = 6.28 * aRandom + t * (1 + aRandom);
      const [Pri, Sec, Acc] = pal.map(linearHex);
      const C = mix3(mix3(Sec, Acc, 0.5 * B), Pri, A + 0.3 * aRandom + 0.2 * B);
      const [pcx, pcy] = pointCoord(pixel[0], pixel[1], qx, qy, pointSize, size);
      const cx = pcx - 0.5;
      const cy = pcy - 0.5;
      const q = [cx * Math.cos(theta) - cy * Math.sin(theta), cx * Math.sin(theta) + cy * Math.cos(theta)];
      const r = 2 * Math.hypot(q[0], q[1]);
      if (r > 1) return CLEAR;
      const a = Math.atan2(q[1], q[0]);
      const rho = r / 2;
      const k = fract(12.34 * theta);
      const a6 = gmod(a, 3.14159 / 3) - 3.14159 / 6;
      const s = [Math.cos(a6) * rho, Math.sin(a6) * rho];
      let F = 0.4 * smoothstep(0.3, 0, rho) + 0.8 * smoothstep(0.06 + 0.08 * rho, 0, Math.abs(s[0])) * (1 - smoothstep(0, 0.6, rho));
      if (k > 0.3) {
        for (const i of [0.2, 0.35]) F += 0.3 * (1 - i) * smoothstep(0.06, 0, Math.abs(rho - i)) * smoothstep(0.05, 0, Math.abs(s[0] - 0.6 * Math.abs(s[1])));
      }
      if (k > 0.5) F += 0.3 * smoothstep(0.35, 0.15, rho) * Math.abs(Math.cos(3 * a)) ** 1.5;
      if (k > 0.4) F += 0.15 * Math.abs(Math.sin(6 * a + theta)) ** 3 * smoothstep(0.35, 0.55, rho) * smoothstep(0.75, 0.55, rho);
      F += 0.1 * (1 - rho) * (Math.abs(Math.sin(15 * rho + theta)) * Math.abs(Math.cos(6 * a + 0.5 * theta))) ** 4;
      F += 0.15 * smoothstep(0.8, 0.4, rho) * smoothstep(0.3, 0.5, rho);
      F = clamp(F, 0, 1);
      let alpha =
        F +
        0.5 * (1 - r) ** 2 * B +
        0.15 * Math.abs(Math.sin(6 * a + theta)) ** 2 * (1 - r) ** 1.5 * B +
        0.2 * smoothstep(0.85, 0.4, r) * smoothstep(0.3, 0.5, r) * S +
        0.2 * B * Math.abs(Math.sin(12 * a + 2 * theta)) ** 6 * F;
      alpha = clamp(alpha, 0, 1);
      if (alpha < 0.05) return CLEAR;
      let col = mix3(C, [0.7, 0.85, 1.0], 0.3 * F * S);
      col = mul3(col, 1 + 0.5 * B);
      col = mix3(col, [1, 1, 1], 0.7 * (1 - r) ** 4 * B * B);
      return rgba(col, alpha * opacity * (0.6 + 0.4 * S));
    },
    tolerance: 0.01,
  };
}

function redParticleCase(label: string, z: number, A: number, scale: number, t: number, pixel: [number, number]): PixelCase {
  const aRandom = 0.37;
  const opacity = 0.9;
  return {
    material: 'RedParticleMaterial',
    label,
    kind: 'points',
    attributes: { z, aRandom },
    setUp: set({ uTime: t, uAudioData: A, uScale: scale, uOpacity: opacity }),
    pixel,
    expected: (size) => {
      const d0 = Math.abs(z);
      const ripple = Math.sin(8 * d0 - 4 * t);
      const n = Math.sign(z);
      const disp = 0.6 * A + 0.3 * A * ripple + 0.1 * A * Math.sin(30 * t + 15 * aRandom);
      const mvz = (z + n * disp) * scale - CAMERA_Z;
      const b = (1.5 + 3 * A) * (1 + 0.5 * Math.sqrt(scale)) * scale;
      const pointSize = Math.max(1, b * clamp(1 / -mvz, 0.1, 2));
      const [pcx, pcy] = pointCoord(pixel[0], pixel[1], 0, 0, pointSize, size);
      const d = Math.hypot(pcx - 0.5, pcy - 0.5);
      if (d > 0.5) return CLEAR;
      const m = (Math.sin(3 * d0 + 2 * t) + 1) / 2;
      const C = mix3(mix3([0.55, 0.08, 0.08], [0.85, 0.12, 0.12], m), [1.0, 0.2, 0.2], 0.5 * A);
      const L = Math.max(0.6, (0.8 * n * 0.3) / Math.hypot(0.5, 1.0, 0.3));
      const col = add3(mul3(C, L), mul3([0.08, 0.01, 0.01], (1 - 2 * d) * 0.3));
      return rgba(col, (1 - smoothstep(0.1, 0.5, d)) * opacity);
    },
    tolerance: 0.01,
  };
}

function spiralCase(label: string, z: number, A: number, t: number, pal: [string, string, string], pixel: [number, number]): PixelCase {
  const opacity = 0.9;
  return {
    material: 'SpiralMaterial',
    label,
    kind: 'points',
    attributes: { z },
    setUp: set({ uTime: t, uAudioData: A, uOpacity: opacity, uColorPrimary: pal[0], uColorSecondary: pal[1], uColorAccent: pal[2] }),
    pixel,
    expected: (size) => {
      const [Pri, Sec, Acc] = pal.map(linearHex);
      const theta = 0.4 * z + 0.8 * t + 3 * A + 0.5 * Math.sin(0.2 * z + 1.5 * t);
      const w = 0.3 * A * Math.sin(0.5 * z - 4 * t);
      const x = w * Math.cos(theta);
      const y = w * Math.sin(theta);
      const D = (z + 20) / 40;
      const k = fract(4 * D + 0.3 * t + 0.1 * theta);
      const p1 = mul3(Pri, 1.5);
      const s1 = mul3(Sec, 1.5);
      const a2 = mul3(Acc, 2);
      let C: V3;
      if (k < 0.2) C = mix3(p1, s1, 5 * k);
      else if (k < 0.4) C = mix3(s1, a2, 5 * (k - 0.2));
      else if (k < 0.6) C = mix3(a2, s1, 5 * (k - 0.4));
      else if (k < 0.8) C = mix3(s1, p1, 5 * (k - 0.6));
      else C = mix3(p1, mul3(Acc, 1.8), 5 * (k - 0.8));
      C = mul3(C, (0.7 + 0.6 * A) * (0.6 + 0.5 * (1 - D)));
      const pointSize = ((35 + 25 * A) * (1 + 0.5 * (1 - D))) / (CAMERA_Z - z);
      const [pcx, pcy] = pointCoord(pixel[0], pixel[1], x, y, pointSize, size);
      const cx = pcx - 0.5;
      const cy = pcy - 0.5;
      if (Math.abs(cx) > 0.5 || Math.abs(cy) > 0.5) return CLEAR;
      const d = Math.hypot(cx, cy);
      const g = Math.exp(-4 * d);
      let alpha = 0.8 * (1 - smoothstep(0.1, 0.5, d)) + 0.4 * g + 0.5 * Math.exp(-8 * d) * (0.5 + 0.5 * Math.sin(4 * t + theta));
      const phi = Math.atan2(cy, cx);
      alpha += 0.3 * A * (1 - 2 * d) * Math.abs(Math.sin(2 * phi + theta)) ** 3;
      alpha *= (0.5 + 0.5 * (0.5 + 0.5 * Math.sin(3 * t + 15 * D))) * (0.5 + 0.6 * (1 - D));
      let F = add3(C, mul3([1, 1, 1], 0.4 * g * A));
      F = add3(F, mul3(Acc, 0.3 * (0.5 + 0.5 * Math.sin(6 * phi + 5 * t)) * (1 - 2 * d)));
      F = add3(F, mul3(Pri, 0.5 * A * A));
      F = add3(F, mul3([1, 1, 1], 0.4 * step(0.7, A) * step(0.5, fract(12 * t))));
      const a = clamp(alpha * opacity, 0, 1);
      if (a < 0.02) return CLEAR;
      return rgba(F, a);
    },
    tolerance: 0.01,
  };
}

interface VortexUniforms {
  ring: number;
  t: number;
  A: number;
  Bs: number;
  Md: number;
  Hi: number;
  Fs: number;
  useTexture: number;
}

function vortexCase(label: string, u: VortexUniforms, pal: [string, string, string], pick: (cx: number, cy: number) => [number, number]): PixelCase {
  const opacity = 0.85;
  const picture: [number, number, number, number] = [220, 180, 60, 200];
  const [Pri, Sec, Acc] = pal.map(linearHex);
  const g = gmod(u.ring + gmod(0.02 * u.t, 1), 1);
  const R = (0.4 + 3.5 * g ** 0.6) * u.Fs;
  const turn = 0.008 * u.t + 2 * 6.28318 * g;
  const x = R * Math.cos(turn);
  const y = R * Math.sin(turn);
  const zView = 5 - 35 * g - CAMERA_Z;
  const pointSize = (mix(200, 15, g) * (u.useTexture > 0.5 ? 4 : 1)) / -zView;
  const pixel = pick((x + 1) * 64, (y + 1) * 64);
  return {
    material: 'VortexMaterial',
    label,
    kind: 'points',
    attributes: { x: 1, y: 0, z: 0, aRingIndex: u.ring },
    setUp: set({
      uTime: u.t,
      uAudioData: u.A,
      uBass: u.Bs,
      uMid: u.Md,
      uHigh: u.Hi,
      uFrequencyScale: u.Fs,
      uOpacity: opacity,
      uColorPrimary: pal[0],
      uColorSecondary: pal[1],
      uColorAccent: pal[2],
      uTexture: solidTexture(...picture),
      uUseTexture: u.useTexture,
    }),
    pixel,
    expected: (size) => {
      const [pcx, pcy] = pointCoord(pixel[0], pixel[1], x, y, pointSize, size);
      const cx = pcx - 0.5;
      const cy = pcy - 0.5;
      const d = Math.hypot(cx, cy);
      if (d > 0.5) return CLEAR;
      const I = 0.0075 * u.A;
      const D = g;
      const beta = Math.atan2(y, x);
      const E = smoothstep(0.3, 1.0, Math.hypot(x, y) / (1.5 * R));
      let alpha = 1 - smoothstep(0.2, 0.5, d) + 0.5 * Math.exp(-6 * d);
      let col: V3;
      if (u.useTexture > 0.5) {
        const T = picture.map((v) => v / 255);
        col = mul3([T[0], T[1], T[2]], 1.5);
        col = mix3(col, mix3(Pri, Acc, luma(col)), 0.15);
        col = mul3(col, 1 + 0.8 * u.Bs);
        alpha *= Math.max(T[3], 0.3) * (1 - 0.3 * D);
      } else {
        if (D < 0.3) col = mix3(mul3(Acc, 2), mul3(Sec, 1.5), 3.33 * D);
        else if (D < 0.7) col = mix3(mul3(Sec, 1.5), mul3(Pri, 1.2), 2.5 * (D - 0.3));
        else col = mul3(Pri, 1.2);
        col = mix3(col, mul3(Sec, 2), 0.7 * E);
        col = add3(col, mul3(Pri, 1.5 * u.Bs ** 1.5));
        col = mix3(col, mul3(Sec, 2), 0.5 * u.Md);
        col = add3(col, mul3([1, 1, 1], 0.6 * u.Hi * (0.5 + 0.5 * Math.sin(10 * beta + 20 * u.t)) ** 8));
        col = add3(col, mul3(Acc, 0.5 * I * (0.5 + 0.5 * Math.sin(40 * D - 10 * u.t)) ** 3));
        col = add3(col, mul3(Sec, 0.4 * u.Bs * (0.5 + 0.5 * Math.sin(25 * D + 6 * u.t)) ** 4));
        col = add3(col, mul3([1, 1, 1], 0.5 * step(0.65, u.Hi) * step(0.5, fract(18 * u.t))));
        col = add3(col, mul3(Acc, 0.6 * step(0.6, u.Bs) * u.Bs * u.Bs));
        const k = Math.exp(-5 * d);
        col = add3(col, add3(mul3(Acc, 0.6 * k * (0.5 + I)), mul3([1, 1, 1], 1.5 * k * u.Bs)));
        alpha = alpha * (1 - 0.5 * D) + 0.3 * (1 - smoothstep(0, 0.3, D));
        const f = 1 - Math.exp(-2 * D * (0.3 + 0.5 * u.Bs));
        col = mix3(col, mul3(mix3(Pri, Sec, 0.5), 0.3), 0.4 * f);
        col = add3(col, mul3(Acc, 0.4 * D * (0.5 + 0.5 * Math.sin(6 * beta + 0.5 * u.t)) ** 4 * (0.3 + 0.5 * u.Bs)));
        col = add3(col, mul3(Pri, smoothstep(0.6, 1, D) * (0.2 + 0.3 * u.Bs)));
      }
      return rgba(col, clamp(alpha * (0.5 + 0.5 * I) * opacity, 0, 1));
    },
    tolerance: 0.01,
  };
}

const THEME: [string, string, string] = ['#ff0000', '#ff4400', '#ffffff'];
/** One lit frequency column (texel 12) over amplitudes that rise with age. */
const LIT_COLUMN: History = (column, row) => (column === 12 ? 255 : 40 + 4 * row);
/** A triangle whose normals lean away from the view, so its rim glows. */
const TILTED: SphereVertex[] = [
  { position: [-0.8, -0.8, 0], normal: [1, 0, 0.1] },
  { position: [0.8, -0.8, 0], normal: [0, 1, 0.1] },
  { position: [0, 0.8, 0], normal: [-1, 0.2, 0.05] },
];/** A triangle whose normals lean about 75 degrees from the view, so it lies in the rim. */
const EDGE_ON: SphereVertex[] = [
  { position: [-0.8, -0.8, 0], normal: [0.97, 0, 0.26] },
  { position: [0.8, -0.8, 0], normal: [0, 0.96, 0.28] },
  { position: [0, 0.8, 0], normal: [-0.95, 0.2, 0.24] },
];
/** Three vertices at the origin whose normals send them apart when the sphere explodes. */
const FROM_ORIGIN: SphereVertex[] = [
  { position: [0, 0, 0], normal: [3, 0, 0.2] },
  { position: [0, 0, 0], normal: [0, 3, 0.2] },
  { position: [0, 0, 0], normal: [-3, -3, 0.2] },
];
const NEON: [string, string, string] = ['#00ffff', '#ff00ff', '#ffff00'];

export const pixelCases: PixelCase[] = [
  floorCase('flat history: intensity 0.2, alpha at least 0.3 x opacity', 0, 2, 0.8, 0.7, THEME, [110, 40]),
  floorCase('no history supplied: flat, as an empty one', null, 2, 0.8, 0.7, THEME, [110, 40]),
  floorCase('history 0.6 at the far right column, gain 2', 153, 2, 1.3, 1, THEME, [110, 40]),
  floorCase('history 0.9, gain 1, neon palette, old row', 230, 1, 4.2, 0.8, NEON, [120, 110]),
  floorCase('age ramp at low frequencies: raised by up to half', LIT_COLUMN, 1, 0.6, 0.9, THEME, [13, 64]),
  floorCase('age ramp at the lowest frequency, old row', LIT_COLUMN, 1, 2.5, 0.9, NEON, [2, 100]),
  floorCase('beside the lit column: its ridge runs along age', LIT_COLUMN, 0.6, 0.6, 0.9, THEME, [30, 64]),
  floorCase('empty history, oldest row: alpha above 0.3 x opacity, not raised', 0, 2, 0.8, 0.9, THEME, [50, 123]),
  wallCase('flat history: alpha 0.4 x opacity x (1 - 0.5 age)', 0, 2, 0.5, 0.9, THEME, [40, 100]),
  wallCase('history 0.5, gain 2', 128, 2, 2.2, 1, NEON, [40, 100]),
  wallCase('history 1, gain 1.5, late column', 255, 1.5, 0.3, 0.6, THEME, [100, 70]),
  wallCase('one lit column: a ridge across the wall at its frequency', LIT_COLUMN, 1, 0.7, 0.9, NEON, [90, 25]),
  wallCase('off the lit column: the age ramp runs across the wall', LIT_COLUMN, 1, 0.7, 0.9, NEON, [90, 62]),
  wallCase('off the lit column, a newer age', LIT_COLUMN, 1, 0.7, 0.9, NEON, [22, 70]),
  imageCase('no audio at t = 0: vignette and grain only', [180, 120, 60, 255], { t: 0, A: 0, Bs: 0, Md: 0, Hi: 0, S: 1 }, [30, 90]),
  imageCase('loud: contrast, saturation, bloom, pulse, scan lines, edge tint', [200, 150, 90, 230], { t: 2.1, A: 0.6, Bs: 0.8, Md: 0.5, Hi: 0.9, S: 1.5 }, [100, 20]),
  imageCase('bass wave over a ramp picture: displaced along both axes, split red and blue', 'ramp', { t: 0.16, A: 0, Bs: 1, Md: 0, Hi: 0, S: 3 }, [100, 40]),
  imageCase('bass wave over a ramp picture, other ring', 'ramp', { t: 0.16, A: 0, Bs: 0.7, Md: 0, Hi: 0, S: 3 }, [70, 90]),
  overlayCase('plain grade, inside the frame', [40, 200, 120, 255], { t: 1, Bs: 0, Md: 0, Hi: 0, holo: 0, I: 0.5, opacity: 0.75 }, [64, 64], 0.005),
  overlayCase('plain grade, in the soft frame edge', [40, 200, 120, 255], { t: 1, Bs: 0, Md: 0, Hi: 0, holo: 0, I: 0.5, opacity: 1 }, [121, 64], 0.005),
  overlayCase('holographic grade', [150, 90, 200, 255], { t: 0, Bs: 0.3, Md: 0.4, Hi: 0.5, holo: 1, I: 0.5, opacity: 1 }, [40, 80], 0.02),
  overlayCase('holographic grade, strong bass: inside the tear band', [150, 90, 200, 255], { t: 0.03, Bs: 1, Md: 0, Hi: 0.5, holo: 1, I: 1, opacity: 1 }, [64, 12], 0.03),
  overlayCase('holographic grade, strong bass: beside the tear band', [150, 90, 200, 255], { t: 0.03, Bs: 1, Md: 0, Hi: 0.5, holo: 1, I: 1, opacity: 1 }, [64, 30], 0.03),
  sphereCase('video only: a webcam quarter shows the video', 1, 0, [10, 64]),
  sphereCase('video and webcam: a webcam quarter', 1, 1, [10, 64]),
  sphereCase('video and webcam: a video quarter', 1, 1, [40, 64]),
  sphereCase('neither: black', 0, 0, [40, 64]),
  sphereTriangleCase('rim glow where the normal turns away from the camera, louder brighter', TILTED, { A: 0.8, explosion: 0, hasVideo: 1 }, [62, 76]),
  sphereTriangleCase('rim glow without a picture', TILTED, { A: 0.2, explosion: 0, hasVideo: 0 }, [74, 72]),
  sphereTriangleCase('exploded: pieces fly out by 2 + 1.5 |r|', FROM_ORIGIN, { A: 0.3, explosion: 0.15, hasVideo: 0 }, [60, 62]),
  vortexSphereCase('vortex sphere rim, no bass', EDGE_ON, 0, [64, 60]),
  vortexSphereCase('vortex sphere rim flares with the bass', EDGE_ON, 0.9, [64, 60]),
  sphereTriangleCase('exploded: near the far corner of the moved piece', FROM_ORIGIN, { A: 0.3, explosion: 0.15, hasVideo: 0 }, [37, 37]),
  snowflakeCase('near the centre', { aRandom: 0.42, t: 1.7, A: 0, uScale: 1, x: 0 }, ['#ffffff', '#88ccff', '#00ffff'], [66, 63]),
  snowflakeCase('half way out', { aRandom: 0.42, t: 1.7, A: 0, uScale: 1, x: 0 }, ['#ffffff', '#88ccff', '#00ffff'], [80, 72]),
  snowflakeCase('other seed, outside the rotated circle', { aRandom: 0.81, t: 0.4, A: 0, uScale: 1, x: 0 }, NEON, [64, 110]),
  snowflakeCase('with audio: pushed outward along x, larger and brighter', { aRandom: 0.42, t: 1.7, A: 0.6, uScale: 0.3, x: 0.2 }, ['#ffffff', '#88ccff', '#00ffff'], [92, 66]),
  snowflakeCase('with audio, on the axis: pushed up', { aRandom: 0.65, t: 0.9, A: 0.8, uScale: 0.3, x: 0 }, NEON, [66, 88]),
  redParticleCase('centre, silent', 0.45, 0, 4, 0.7, [64, 64]),
  redParticleCase('off centre, with audio', 0.1, 0.3, 4, 1.1, [70, 66]),
  redParticleCase('outside the circle', 0.45, 0, 4, 0.7, [78, 64]),
  spiralCase('near the centre, silent', 1.5, 0, 0.9, NEON, [65, 64]),
  spiralCase('loud, with the strobe', 1.2, 0.8, 0.05, NEON, [70, 60]),
  vortexCase('particle mode', { ring: 0.2, t: 0, A: 0.5, Bs: 0.7, Md: 0.3, Hi: 0.7, Fs: 0.3, useTexture: 0 }, NEON, (cx, cy) => [Math.floor(cx) + 3, Math.floor(cy) - 2]),
  vortexCase('texture mode', { ring: 0.35, t: 0, A: 0.2, Bs: 0.4, Md: 0, Hi: 0, Fs: 0.3, useTexture: 1 }, NEON, (cx, cy) => [Math.floor(cx) + 9, Math.floor(cy) + 4]),
];
