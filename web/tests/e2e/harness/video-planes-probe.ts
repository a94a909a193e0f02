// Renders VideoFrames of known colours through the scene's own video path (plane copier,
// sampler, sampleVideo) in a real WebGL 2 context and compares the pixels with the colours
// computed here on the CPU. Runs in Chromium (video-planes.e2e.mjs) and in the
// application's web view (tests/app/app_video_planes_e2e.py).
import { Mesh, OrthographicCamera, PlaneGeometry, Scene, ShaderMaterial, WebGLRenderer } from 'three';
import { PlaneCopier, type PlaneFormat, type VideoPlanes } from '../../../visuals/video/videoPlanes';
import { createVideoUniforms, VideoSampler, VIDEO_SAMPLE_GLSL } from '../../../visuals/scene/videoSampler';
import type { PlayerCanvas } from '../../../visuals/video/webCodecsPlayer';

type Rgb = [number, number, number];

export interface ProbeCase {
  name: string;
  format: PlaneFormat;
  width: number;
  height: number;
  matrix: 'bt709' | 'smpte170m';
  fullRange: boolean;
  /** Extra bytes at the end of each row of the frame's own buffer, filled with junk. */
  rowPadding: number;
}

export interface ProbeResult {
  name: string;
  /** Largest difference of any channel at any checked point, in 1/255 steps. */
  maxError: number;
  worst: { at: string; expected: Rgb; got: Rgb } | null;
  /**
   * Set when the engine's own copy of the made frame (default layout) already differs from the
   * bytes it was made from: a fault of the engine's VideoFrame, not of the conversion.
   */
  engineFault?: string;
  error?: string;
}

export const PROBE_CASES: ProbeCase[] = [
  { name: 'I420 BT.709 limited', format: 'I420', width: 64, height: 36, matrix: 'bt709', fullRange: false, rowPadding: 0 },
  { name: 'I420 BT.709 full', format: 'I420', width: 64, height: 36, matrix: 'bt709', fullRange: true, rowPadding: 0 },
  { name: 'I420 BT.601 limited', format: 'I420', width: 64, height: 36, matrix: 'smpte170m', fullRange: false, rowPadding: 0 },
  { name: 'I420 BT.601 full', format: 'I420', width: 64, height: 36, matrix: 'smpte170m', fullRange: true, rowPadding: 0 },
  { name: 'NV12 BT.709 limited', format: 'NV12', width: 64, height: 36, matrix: 'bt709', fullRange: false, rowPadding: 0 },
  { name: 'NV12 BT.601 full', format: 'NV12', width: 64, height: 36, matrix: 'smpte170m', fullRange: true, rowPadding: 0 },
  // Odd sizes: chroma rounds up, and the copies' rows are padded to 4 bytes (37 → 40, 19 → 20).
  { name: 'I420 odd size', format: 'I420', width: 37, height: 21, matrix: 'bt709', fullRange: false, rowPadding: 0 },
  { name: 'NV12 odd size', format: 'NV12', width: 35, height: 19, matrix: 'smpte170m', fullRange: false, rowPadding: 0 },
  // Half of 36 is 18 chroma columns, stored in rows of 20: the edge must not reach the padding.
  { name: 'I420 padded chroma rows', format: 'I420', width: 36, height: 20, matrix: 'bt709', fullRange: true, rowPadding: 0 },
  // Frames whose own rows are padded with junk.
  { name: 'I420 odd size, padded source rows', format: 'I420', width: 37, height: 21, matrix: 'bt709', fullRange: false, rowPadding: 11 },
  { name: 'NV12 padded source rows', format: 'NV12', width: 36, height: 20, matrix: 'smpte170m', fullRange: false, rowPadding: 7 },
];

// Four quadrants of distinct colours; the split lies on even pixels so each quadrant has
// chroma samples of its own. Saturated colours show a wrong matrix or swapped planes.
const QUADRANTS: Rgb[] = [
  [0.85, 0.1, 0.15], // top left
  [0.1, 0.75, 0.2], // top right
  [0.15, 0.25, 0.9], // bottom left
  [0.95, 0.85, 0.3], // bottom right
];

const WEIGHTS = { bt709: [0.2126, 0.0722], smpte170m: [0.299, 0.114] } as const;

function toCodes(rgb: Rgb, c: ProbeCase): Rgb {
  const [kr, kb] = WEIGHTS[c.matrix];
  const [r, g, b] = rgb;
  const y = kr * r + (1 - kr - kb) * g + kb * b;
  const pb = (b - y) / (2 * (1 - kb));
  const pr = (r - y) / (2 * (1 - kr));
  const codes: Rgb = c.fullRange ? [255 * y, 128 + 255 * pb, 128 + 255 * pr] : [16 + 219 * y, 128 + 224 * pb, 128 + 224 * pr];
  return codes.map((v) => Math.min(255, Math.max(0, Math.round(v)))) as Rgb;
}

/** The colour the 8-bit codes stand for, 0..255. */
function fromCodes([yc, uc, vc]: Rgb, c: ProbeCase): Rgb {
  const [kr, kb] = WEIGHTS[c.matrix];
  const y = c.fullRange ? yc / 255 : (yc - 16) / 219;
  const pb = c.fullRange ? (uc - 128) / 255 : (uc - 128) / 224;
  const pr = c.fullRange ? (vc - 128) / 255 : (vc - 128) / 224;
  const r = y + 2 * (1 - kr) * pr;
  const b = y + 2 * (1 - kb) * pb;
  const g = (y - kr * r - kb * b) / (1 - kr - kb);
  return [r, g, b].map((v) => 255 * Math.min(1, Math.max(0, v))) as Rgb;
}

const even = (n: number) => Math.floor(n / 4) * 2;

function quadrantOf(x: number, y: number, c: ProbeCase): number {
  return (y < even(c.height) ? 0 : 2) + (x < even(c.width) ? 0 : 1);
}

/**
 * A VideoFrame made from a buffer, rows padded with junk when the case says so, and the bytes
 * the engine should give back for it in its default (unpadded) layout.
 */
function makeFrame(c: ProbeCase): { frame: VideoFrame; tight: Uint8Array } {
  const { width: w, height: h, rowPadding: pad } = c;
  const cw = Math.ceil(w / 2);
  const ch = Math.ceil(h / 2);
  const lumaStride = w + pad;
  const chromaStride = (c.format === 'NV12' ? 2 * cw : cw) + pad;
  const chromaPlanes = c.format === 'NV12' ? 1 : 2;
  const data = new Uint8Array(lumaStride * h + chromaPlanes * chromaStride * ch).fill(0xa5);
  const codes = QUADRANTS.map((q) => toCodes(q, c));
  for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) data[y * lumaStride + x] = codes[quadrantOf(x, y, c)][0];
  const base = lumaStride * h;
  for (let y = 0; y < ch; y++) {
    for (let x = 0; x < cw; x++) {
      const [, u, v] = codes[quadrantOf(2 * x, 2 * y, c)];
      if (c.format === 'NV12') {
        data[base + y * chromaStride + 2 * x] = u;
        data[base + y * chromaStride + 2 * x + 1] = v;
      } else {
        data[base + y * chromaStride + x] = u;
        data[base + chromaStride * ch + y * chromaStride + x] = v;
      }
    }
  }
  const layout =
    c.format === 'NV12'
      ? [
          { offset: 0, stride: lumaStride },
          { offset: base, stride: chromaStride },
        ]
      : [
          { offset: 0, stride: lumaStride },
          { offset: base, stride: chromaStride },
          { offset: base + chromaStride * ch, stride: chromaStride },
        ];
  const frame = new VideoFrame(data, {
    format: c.format,
    codedWidth: w,
    codedHeight: h,
    timestamp: 0,
    layout,
    colorSpace: { matrix: c.matrix, fullRange: c.fullRange, primaries: 'bt709', transfer: 'bt709' },
  });
  const rows: [number, number, number][] = layout.map((p, i) => [p.offset, i === 0 ? w : chromaStride - pad, i === 0 ? h : ch]);
  const tight = new Uint8Array(rows.reduce((n, [, bytes, count]) => n + bytes * count, 0));
  let at = 0;
  rows.forEach(([offset, bytes, count], i) => {
    const stride = i === 0 ? lumaStride : chromaStride;
    for (let r = 0; r < count; r++, at += bytes) tight.set(data.subarray(offset + r * stride, offset + r * stride + bytes), at);
  });
  return { frame, tight };
}

/** Where the engine's own copy of the frame differs from the bytes it was made from, if anywhere. */
async function engineRoundTrip(frame: VideoFrame, tight: Uint8Array): Promise<string | undefined> {
  const copy = new Uint8Array(frame.allocationSize());
  await frame.copyTo(copy);
  if (copy.length !== tight.length) return `copy holds ${copy.length} bytes, not ${tight.length}`;
  const at = copy.findIndex((v, i) => v !== tight[i]);
  return at < 0 ? undefined : `byte ${at} of ${copy.length} is ${copy[at]}, not ${tight[at]}`;
}

/** Points to check: inside each quadrant away from the split, and the far right and bottom edges. */
function checkPoints(c: ProbeCase): { at: string; x: number; y: number }[] {
  const { width: w, height: h } = c;
  const sx = even(w);
  const sy = even(h);
  return [
    { at: 'top left', x: Math.floor(sx / 2), y: Math.floor(sy / 2) },
    { at: 'top right', x: Math.floor((sx + w) / 2), y: Math.floor(sy / 2) },
    { at: 'bottom left', x: Math.floor(sx / 2), y: Math.floor((sy + h) / 2) },
    { at: 'bottom right', x: Math.floor((sx + w) / 2), y: Math.floor((sy + h) / 2) },
    { at: 'right edge', x: w - 1, y: Math.floor(sy / 2) },
    { at: 'bottom edge', x: Math.floor(sx / 2), y: h - 1 },
    { at: 'corner', x: w - 1, y: h - 1 },
  ];
}

function fakePlayerCanvas(): PlayerCanvas {
  const canvas = document.createElement('canvas') as PlayerCanvas;
  canvas.__webcodecs = { play() {}, pause() {}, seek() {}, destroy() {} };
  canvas.drawCount = 0;
  canvas.videoPlanes = null;
  return canvas;
}

async function copyPlanes(frame: VideoFrame): Promise<VideoPlanes> {
  return new Promise((resolve, reject) => {
    const copier = new PlaneCopier(resolve, reject);
    if (!copier.offer(frame)) reject(new Error(`no plane path for ${frame.format}`));
  });
}

export async function runVideoPlaneProbe(cases: ProbeCase[] = PROBE_CASES): Promise<ProbeResult[]> {
  const canvas = document.createElement('canvas');
  document.body.appendChild(canvas);
  const renderer = new WebGLRenderer({ canvas, antialias: false, preserveDrawingBuffer: true });
  renderer.setPixelRatio(1);
  const gl = renderer.getContext();
  const uniforms = createVideoUniforms();
  const material = new ShaderMaterial({
    uniforms: uniforms as unknown as ShaderMaterial['uniforms'],
    vertexShader: /* glsl */ `
      varying vec2 vUv;
      void main() { vUv = uv; gl_Position = vec4(position.xy, 0.0, 1.0); }`,
    fragmentShader: /* glsl */ `
      ${VIDEO_SAMPLE_GLSL}
      varying vec2 vUv;
      void main() {
        gl_FragColor = sampleVideo(vUv);
        #include <colorspace_fragment>
      }`,
  });
  const scene = new Scene();
  scene.add(new Mesh(new PlaneGeometry(2, 2), material));
  const camera = new OrthographicCamera();
  const results: ProbeResult[] = [];
  for (const c of cases) {
    try {
      renderer.setSize(c.width, c.height, false);
      const { frame, tight } = makeFrame(c);
      const engineFault = await engineRoundTrip(frame, tight);
      const planes = await copyPlanes(frame);
      frame.close();
      const source = fakePlayerCanvas();
      source.videoPlanes = planes;
      const sampler = new VideoSampler(source);
      sampler.update();
      sampler.bind(uniforms);
      renderer.render(scene, camera);
      const pixels = new Uint8Array(c.width * c.height * 4);
      gl.readPixels(0, 0, c.width, c.height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
      sampler.dispose();
      let maxError = 0;
      let worst: ProbeResult['worst'] = null;
      for (const p of checkPoints(c)) {
        const expected = fromCodes(toCodes(QUADRANTS[quadrantOf(p.x, p.y, c)], c), c).map(Math.round) as Rgb;
        const row = c.height - 1 - p.y; // readPixels starts at the bottom row
        const i = 4 * (row * c.width + p.x);
        const got: Rgb = [pixels[i], pixels[i + 1], pixels[i + 2]];
        const error = Math.max(...got.map((g, k) => Math.abs(g - expected[k])));
        if (error >= maxError) {
          maxError = error;
          worst = { at: p.at, expected, got };
        }
      }
      results.push({ name: c.name, maxError, worst, ...(engineFault ? { engineFault } : {}) });
    } catch (e) {
      results.push({ name: c.name, maxError: Infinity, worst: null, error: String(e) });
    }
  }
  renderer.dispose();
  return results;
}
