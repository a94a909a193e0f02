// Test and benchmark page for the video outputs: a scene canvas (a fixed test pattern, or the
// default scene), the NDI output client and the HUD as the App mounts them, and scenarios that
// drive them. The serving test provides GET /ndi-frame: the newest frame the stand-in NDI
// runtime received (written by the frame server behind ws://localhost:9900).
//
// Query: w, h (output and canvas size, default 640x360), scene=pattern|default,
// auto=<scenario>[,<scenario>...] and report=<path> to run scenarios at load and POST each
// result as JSON to <path>?key=<scenario> (inside the application, where no test driver
// reaches the page, and for the benchmark, which must run without one), seconds=<n> for the
// benchmark's length.
import { useEffect, useRef } from 'react';
import { createRoot } from 'react-dom/client';
import { buildHudOverlay, type HudOverlay } from '../../../outputs/hud/hudOverlay';
import { useHud, type Hud } from '../../../outputs/hud/useHud';
import type { NdiOverlay } from '../../../outputs/ndi/ndiTypes';
import { convertRgbaToUyvy } from '../../../outputs/ndi/pixelConversion';
import { browserNdiDeps, useNdiOutput, type NdiOutput, type NdiOutputDeps } from '../../../outputs/ndi/useNdiOutput';
import { SceneRoot } from '../../../visuals/scene/SceneRoot';
import { defaultVisualizerParams } from '../../../visuals/visualizerParams';
import { drawTestPattern } from './testPattern';

const query = new URLSearchParams(location.search);
const W = Number(query.get('w') ?? 640);
const H = Number(query.get('h') ?? 360);
const SCENE = query.get('scene') ?? 'pattern';

// ---- measurements of the main thread's share and of the worker ----
const mainThreadMs: number[] = [];
const workerMs: number[] = [];
let pendingMainMs = 0;
const now = () => performance.now();

// Where the frames go, counted along the way: read-backs of the canvas, the worker's replies
// and frame messages the worker handed to its socket (a reply not sent met a backed-up socket).
const counts = { readBacks: 0, workerReplies: 0, socketSends: 0 };
const resetCounts = () => Object.assign(counts, { readBacks: 0, workerReplies: 0, socketSends: 0 });

const measuredDeps: NdiOutputDeps = {
  ...browserNdiDeps,
  canvasReader(canvas) {
    const reader = browserNdiDeps.canvasReader(canvas);
    if (!reader) return null;
    // Counted where the read-back starts: at once, or queued for a later frame.
    if (reader.queued) {
      const start = reader.start.bind(reader);
      reader.start = () => {
        const started = start();
        if (started) counts.readBacks += 1;
        return started;
      };
    } else {
      const read = reader.read.bind(reader);
      reader.read = (into) => {
        counts.readBacks += 1;
        read(into);
      };
    }
    return reader;
  },
  createWorker() {
    const worker = browserNdiDeps.createWorker();
    worker.addEventListener('message', (e: MessageEvent) => {
      if (e.data?.type === 'frameData') {
        workerMs.push(e.data.workerMs);
        counts.workerReplies += 1;
        if (e.data.sent) counts.socketSends += 1;
      }
    });
    // The hook's reply handler runs on the main thread: time it with the capture call.
    let handler: ((e: MessageEvent) => void) | null = null;
    Object.defineProperty(worker, 'onmessage', {
      get: () => handler,
      set: (h: ((e: MessageEvent) => void) | null) => {
        handler = h;
        worker.addEventListener('message', (e) => {
          if (handler !== h || !h) return;
          const t = now();
          h(e as MessageEvent);
          pendingMainMs += now() - t;
        });
      },
    });
    return worker;
  },
};

interface Harness {
  ndi: NdiOutput;
  hud: Hud;
  notices: string[];
  hudOverlay: HudOverlay;
  canvas: HTMLCanvasElement | null;
}
const harness = { notices: [] as string[] } as unknown as Harness;
harness.hudOverlay = buildHudOverlay({ notice: null, videoName: 'Ocean Drive', previewTheme: null, previewVideo: null, currentTheme: '🌐 LED Wall', nrgGain: 1.25, levels: { energy: 60, bass: 80, mid: 40, high: 20 } });

function PatternScene({ onCapture }: { onCapture: () => boolean }) {
  const ref = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const canvas = ref.current!;
    const draw = drawTestPattern(canvas);
    let id = 0;
    const frame = () => {
      // As the scene's per-frame tap: the capture reads the picture already in the buffer.
      const t = now();
      onCapture();
      mainThreadMs.push(now() - t + pendingMainMs);
      pendingMainMs = 0;
      draw();
      id = requestAnimationFrame(frame);
    };
    draw();
    id = requestAnimationFrame(frame);
    return () => cancelAnimationFrame(id);
  }, [onCapture]);
  return <canvas ref={ref} width={W} height={H} style={{ width: W, height: H, display: 'block' }} />;
}

function Harness() {
  const ndi = useNdiOutput(measuredDeps);
  const hud = useHud({
    notify: (t) => harness.notices.push(t),
    showUi: () => {},
    overlay: () => harness.hudOverlay,
  });
  harness.ndi = ndi;
  harness.hud = hud;
  const capture = ndi.captureFromRenderLoop;
  const timedCapture = useRef(() => {
    const t = now();
    const started = capture();
    mainThreadMs.push(now() - t + pendingMainMs);
    pendingMainMs = 0;
    return started;
  });
  return (
    <>
    <button
      type="button"
      data-testid="toggle-hud"
      data-hud-open={hud.hudOpen}
      style={{ position: 'fixed', right: 0, top: 0, zIndex: 1 }}
      onClick={() => void hud.toggleHud()}
    >
      HUD
    </button>
    <div data-testid="scene-container" style={{ position: 'fixed', left: 0, top: 0, width: W, height: H }}>
      {SCENE === 'pattern' ? (
        <PatternScene onCapture={capture} />
      ) : (
        <SceneRoot params={defaultVisualizerParams} audioState={null} ndiActive={ndi.state.enabled} onNdiCapture={timedCapture.current} />
      )}
    </div>
    </>
  );
}

// ---- helpers the scenarios share ----
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

async function until<T>(what: string, probe: () => T | Promise<T>, ms = 20_000): Promise<NonNullable<T>> {
  const end = now() + ms;
  for (;;) {
    const v = await probe();
    if (v) return v as NonNullable<T>;
    if (now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

interface ReceivedFrame {
  fourcc: string;
  width: number;
  height: number;
  stride: number;
  seq: number;
  pixels: Uint8Array;
}

async function latestFrame(): Promise<ReceivedFrame | null> {
  const r = await fetch('/ndi-frame', { cache: 'no-store' });
  if (!r.ok) return null;
  const bytes = new Uint8Array(await r.arrayBuffer());
  if (bytes.length < 24) return null;
  const v = new DataView(bytes.buffer);
  const fourcc = String.fromCharCode(...bytes.subarray(4, 8));
  return { fourcc, width: v.getUint32(8, true), height: v.getUint32(12, true), stride: v.getUint32(16, true), seq: v.getUint32(20, true), pixels: bytes.subarray(24) };
}

/** BT.601 studio-range UYVY back to RGB. */
function decodeUyvy(f: ReceivedFrame): Uint8ClampedArray {
  const out = new Uint8ClampedArray(f.width * f.height * 4);
  for (let y = 0; y < f.height; y++) {
    for (let x = 0; x < f.width; x += 2) {
      const i = y * f.stride + x * 2;
      const u = f.pixels[i] - 128, v = f.pixels[i + 2] - 128;
      for (const [dx, yy] of [[0, f.pixels[i + 1]], [1, f.pixels[i + 3]]]) {
        const c = 1.164 * (yy - 16);
        const o = (y * f.width + x + dx) * 4;
        out[o] = c + 1.596 * v;
        out[o + 1] = c - 0.392 * u - 0.813 * v;
        out[o + 2] = c + 2.017 * u;
        out[o + 3] = 255;
      }
    }
  }
  return out;
}

function canvasPixels(): Uint8ClampedArray {
  const source = document.querySelector<HTMLCanvasElement>('[data-testid="scene-container"] canvas')!;
  const c = document.createElement('canvas');
  c.width = W;
  c.height = H;
  const ctx = c.getContext('2d')!;
  ctx.drawImage(source, 0, 0, W, H);
  return ctx.getImageData(0, 0, W, H).data;
}

function compare(a: Uint8ClampedArray, b: Uint8ClampedArray) {
  const errors: number[] = [];
  for (let i = 0; i < a.length; i += 4) errors.push(Math.max(Math.abs(a[i] - b[i]), Math.abs(a[i + 1] - b[i + 1]), Math.abs(a[i + 2] - b[i + 2])));
  errors.sort((x, y) => x - y);
  const mean = errors.reduce((s, e) => s + e, 0) / errors.length;
  return { mean: Math.round(mean * 100) / 100, p99: errors[Math.floor(errors.length * 0.99)], max: errors[errors.length - 1] };
}

/** Pixels in the title's box (lower right) that are bright in the frame but not in the canvas. */
function titlePixels(frame: Uint8ClampedArray, canvas: Uint8ClampedArray): number {
  const s = H / 1080;
  const margin = Math.round(40 * s);
  const size = Math.round(48 * s);
  let n = 0;
  for (let y = H - margin - size; y < H - margin + 2; y++) {
    for (let x = Math.round(W * 0.4); x < W - margin + 2; x++) {
      const i = (y * W + x) * 4;
      const lum = (f: Uint8ClampedArray) => 0.299 * f[i] + 0.587 * f[i + 1] + 0.114 * f[i + 2];
      if (lum(frame) > 200 && lum(canvas) < 170) n++;
    }
  }
  return n;
}

const median = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.floor(s.length / 2)] : NaN;
};
const round = (x: number) => Math.round(x * 100) / 100;

// ---- scenarios ----
async function framesScenario() {
  await until('the frame server connection', () => harness.ndi?.state.connected);
  const { ndi } = harness;
  ndi.updateConfig({ width: W, height: H, frameRate: 30 });
  ndi.setSourceCanvas(document.querySelector('[data-testid="scene-container"] canvas'));
  harness.ndi.toggleEnabled();
  const first = await until('a frame of the configured size', async () => {
    const f = await latestFrame();
    return f && f.seq > 2 && f.width === W && f.height === H ? f : null;
  });
  const canvas = canvasPixels();
  const decoded = decodeUyvy(first);
  const plain = { fourcc: first.fourcc, width: first.width, height: first.height, stride: first.stride, error: compare(decoded, canvas), titlePixels: titlePixels(decoded, canvas) };

  // Frames already on their way when the overlay is set may come without it: the title must
  // show in one of the frames that follow.
  const seqAtOverlay = (await latestFrame())!.seq;
  harness.ndi.updateOverlayData({ trackTitle: 'Night Drive', trackArtist: 'Kavinsky', trackBpm: 124, notification: null });
  let overlay = { titlePixels: 0 };
  await until('a frame with the overlay', async () => {
    const f = await latestFrame();
    if (!f || f.seq <= seqAtOverlay) return null;
    overlay = { titlePixels: titlePixels(decodeUyvy(f), canvas) };
    return overlay.titlePixels > 200 || f.seq > seqAtOverlay + 30;
  }, 60_000);

  const status = { ...harness.ndi.state };
  const stats = harness.ndi.getStats();
  harness.ndi.toggleEnabled();
  resetCounts();
  // Switched off: the page reads back nothing more. Frames already on their way (in the socket,
  // the browser's network process, the kernel) may still land, on a busy machine a dozen, and
  // then no more: the runtime's count holds still while the page draws another 60 frames (at
  // 30 fps output that would be some 30 frames more).
  const seqAtOff = (await latestFrame())!.seq;
  let seq = seqAtOff;
  let settled = false;
  for (let windows = 0; windows < 20 && !settled; windows++) {
    for (let i = 0; i < 60; i++) await new Promise((r) => requestAnimationFrame(r));
    await sleep(500);
    const next = (await latestFrame())!.seq;
    settled = next === seq;
    seq = next;
  }
  const stopped = { settled, framesAfterOff: seq - seqAtOff, readBacksAfterOff: counts.readBacks };
  return { plain, overlay, stopped, status, stats };
}

/** Animation frames per second over `ms`: the scene draws once in each. */
async function frameRate(ms: number): Promise<number> {
  let frames = 0;
  let running = true;
  const count = () => {
    frames++;
    if (running) requestAnimationFrame(count);
  };
  requestAnimationFrame(count);
  const t0 = now();
  await sleep(ms);
  running = false;
  return frames / ((now() - t0) / 1000);
}

async function benchScenario(seconds = 10) {
  await until('the frame server connection', () => harness.ndi?.state.connected);
  await sleep(3000);
  // The scene's own rate without the output, to compare the rate with it against.
  const renderedFpsWithoutNdi = round(await frameRate(seconds * 500));
  const { ndi } = harness;
  ndi.updateConfig({ width: W, height: H, frameRate: 60 });
  ndi.setSourceCanvas(document.querySelector('[data-testid="scene-container"] canvas'));
  harness.ndi.toggleEnabled();
  await until('frames', async () => ((await latestFrame())?.width === W ? true : null));
  await sleep(3000);
  workerMs.length = 0;
  mainThreadMs.length = 0;
  const s0 = (await latestFrame())!.seq;
  const busy0 = harness.ndi.getStats().framesDroppedBusy;
  resetCounts();
  const t0 = now();
  await sleep(seconds * 1000);
  const s1 = (await latestFrame())!.seq;
  const elapsed = (now() - t0) / 1000;
  const stats = harness.ndi.getStats();
  const counted = { ...counts };
  harness.ndi.toggleEnabled();
  // Again once output is off: a scene still warming up (shaders, textures) makes the first
  // measure low, at 1080p on a busy machine far below the rate with the output.
  await sleep(1000);
  const renderedFpsWithoutNdiAfter = round(await frameRate(seconds * 500));
  return {
    size: `${W}x${H}`,
    deliveredFps: round((s1 - s0) / elapsed),
    workerMsMedian: round(median(workerMs)),
    workerMsP95: stats.workerMsP95,
    readBackMsAvg: stats.getImageDataMsAvg,
    // The output's own share of each rendered frame: the capture call and the reply handler.
    addedMainThreadMsPerFrame: round(mainThreadMs.reduce((a, b) => a + b, 0) / Math.max(1, mainThreadMs.length)),
    renderedFrames: mainThreadMs.length,
    renderedFps: round(mainThreadMs.length / elapsed),
    renderedFpsWithoutNdi,
    renderedFpsWithoutNdiAfter,
    deliveredPerRendered: round((s1 - s0) / Math.max(1, mainThreadMs.length)),
    currentFps: stats.currentFps,
    stressState: stats.stressState,
    dropRatio: stats.dropRatio,
    // Per rendered frame, along the way to the runtime.
    perRendered: {
      readBacks: round(counted.readBacks / Math.max(1, mainThreadMs.length)),
      busyDrops: round((stats.framesDroppedBusy - busy0) / Math.max(1, mainThreadMs.length)),
      workerReplies: round(counted.workerReplies / Math.max(1, mainThreadMs.length)),
      socketSends: round(counted.socketSends / Math.max(1, mainThreadMs.length)),
      delivered: round((s1 - s0) / Math.max(1, mainThreadMs.length)),
    },
  };
}

async function hudScenario() {
  // A deck title with markup: the HUD must show it as text.
  harness.hudOverlay = { ...harness.hudOverlay, trackTitle: '<img src=x onerror="window.__pwned=1">Night Drive', trackArtist: 'Kavinsky', trackBpm: 124 };
  await until('the page', () => harness.hud);
  await sleep(1000);
  await harness.hud.toggleHud();
  await until('the HUD window', () => harness.hud.hudOpen, 30_000);
  const noticesWhenOpen = [...harness.notices];
  // The HUD page's probe reports and then closes its own window.
  await until('the HUD window to close itself', () => !harness.hud.hudOpen, 60_000);
  await sleep(500);
  return { noticesWhenOpen, noticesAfterOwnClose: [...harness.notices], hudOpenAfter: harness.hud.hudOpen };
}

/** The conversion alone at 1920x1080 in this engine, without the browser's read-back. */
async function convertScenario() {
  const w = 1920, h = 1080;
  const rgba = new Uint8Array(w * h * 4);
  for (let i = 0; i < rgba.length; i++) rgba[i] = (i * 2654435761) >>> 24;
  const out = new Uint8Array(w * h * 2);
  const times: number[] = [];
  for (let i = 0; i < 80; i++) {
    const t = now();
    convertRgbaToUyvy(rgba, w, h, out);
    times.push(now() - t);
    if (i % 10 === 0) await sleep(0);
  }
  return { frame: `${w}x${h}`, convertMsMedian: round(median(times.slice(10))) };
}

const scenarios: Record<string, (arg?: number) => Promise<unknown>> = {
  frames: framesScenario,
  bench: benchScenario,
  hud: hudScenario,
  convert: convertScenario,
};

declare global {
  interface Window {
    __runScenario?: (name: string, arg?: number) => Promise<unknown>;
    __harness?: Harness;
  }
}
window.__runScenario = (name, arg) => scenarios[name](arg);
window.__harness = harness;

createRoot(document.getElementById('root')!).render(<Harness />);

const auto = query.get('auto');
const report = query.get('report');
if (auto && report) {
  void (async () => {
    for (const name of auto.split(',')) {
      let body: unknown;
      try {
        body = { ok: await scenarios[name](query.has('seconds') ? Number(query.get('seconds')) : undefined) };
      } catch (e) {
        body = { error: e instanceof Error ? `${e.message}\n${e.stack ?? ''}` : String(e) };
      }
      await fetch(`${report}?key=${encodeURIComponent(name)}`, { method: 'POST', body: JSON.stringify(body) });
    }
  })();
}
