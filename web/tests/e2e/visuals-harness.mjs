// Shared pieces of the scene's browser tests: the built front end and test pages served on
// loopback, headless Chromium with software WebGL, a fake host bridge that feeds
// `audio-levels` payloads, and a frame clock the test advances by hand so that time and audio
// are the same on every run.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchBrowser as launchChromium } from './browser.mjs';
import { frontEnd, testPages } from './builtPages.mjs';
import { startDeckBridge } from './deckSimulator.mjs';
import { serve } from './serve.mjs';
import { repeatUntil } from './until.mjs';

const webRoot = resolve(fileURLToPath(new URL('../..', import.meta.url)));
const videoLibrary = resolve(webRoot, '../resources/_up_/video-library');
export const recordedLevels = JSON.parse(readFileSync(new URL('./fixtures/audio-levels.json', import.meta.url), 'utf8'));

/**
 * Serves the built front end at "/", the test pages at "/__harness/" and the resource folder's
 * video library at "/videos/", as the development server would, but with nothing left to
 * compile while a test waits: a development server took 5–10 s per page on two cores.
 * `port` 0 takes any free one.
 */
export async function startServer({ port = 0 } = {}) {
  const dist = frontEnd();
  const pages = testPages();
  try {
    const server = await serve({ '/__harness/': pages.dir, '/videos/': videoLibrary, '/': dist }, { port });
    return {
      url: server.url,
      close: async () => {
        await server.close();
        pages.dispose();
      },
    };
  } catch (e) {
    pages.dispose();
    throw e;
  }
}

/** Where a test page of this folder is served, e.g. `harnessPage(url, 'harness/video-planes.html')`. */
export const harnessPage = (baseUrl, page) => `${baseUrl}/__harness/tests/e2e/${page}`;

// The scene tests draw at a small size: software GL pays for every pixel of every frame a test
// steps through (300 ms a frame at 640 × 360 for the image backdrop on two cores), and what
// they check (lit, darker, different, moved) reads as well from 320 × 180.
export const STAGE_VIEW = { width: 320, height: 180 };

export function launchBrowser({ fakeVideoFile } = {}) {
  return launchChromium({ viewport: STAGE_VIEW, fakeVideoFile });
}

/**
 * One test file's set-up: a Vite server and one browser for all its tests (and with `decks`
 * the deck-bridge simulator), started before the first test and stopped after the last.
 * `browserOptions()` is asked for the browser's options when it starts. The returned handles
 * read through to what runs: `server.url`, `browser.context`, `decks.broadcast(...)`.
 */
export function stageSuite({ decks = false, browserOptions = () => ({}) } = {}) {
  const running = {};
  before(async () => {
    if (decks) running.decks = await startDeckBridge();
    running.server = await startServer();
    running.browser = await launchBrowser(browserOptions());
  });
  after(async () => {
    await running.browser?.close();
    await running.server?.close();
    await running.decks?.close();
  });
  const through = (name) => new Proxy({}, { get: (_, key) => running[name][key] });
  return { server: through('server'), browser: through('browser'), decks: through('decks') };
}

/**
 * Installed before the page's scripts. `window.__frames(n)` advances the page clock by n
 * frames of 1/60 s; before each frame the next payload of the current audio stream goes to
 * every `audio-levels` listener. `window.__setAudio(list)` changes the stream (it loops).
 */
function pageClockAndHost({ levels, withHost, withoutWebCodecs, realClock }) {
  const frameMs = 1000 / 60;
  let now = 0;
  const realNow = performance.now.bind(performance);
  // Real time spent running each frame's callbacks, for the frame-time benchmark.
  window.__frameCosts = [];
  let nextId = 1;
  let queue = new Map();
  const realRaf = window.requestAnimationFrame.bind(window);
  // Resolves on the browser's own next frame: by then the GPU side has taken the last one.
  window.__realFrame = () => new Promise((resolve) => realRaf(() => resolve()));
  // A real clock is for measurements against the wall clock (the page then runs on its own).
  if (!realClock) {
    performance.now = () => now;
    window.requestAnimationFrame = (cb) => {
      const id = nextId++;
      queue.set(id, cb);
      return id;
    };
    window.cancelAnimationFrame = (id) => queue.delete(id);
  }

  let stream = levels;
  let cursor = 0;
  const listeners = new Map();
  window.__setAudio = (list) => {
    stream = list;
    cursor = 0;
  };
  window.__frames = (n) => {
    for (let f = 0; f < n; f++) {
      now += frameMs;
      if (stream.length > 0) {
        const payload = stream[cursor++ % stream.length];
        for (const h of listeners.get('audio-levels') ?? []) h(payload);
      }
      const due = queue;
      queue = new Map();
      const start = realNow();
      for (const cb of due.values()) cb(now);
      window.__frameCosts.push(realNow() - start);
    }
    return now;
  };

  if (withoutWebCodecs) {
    delete window.VideoDecoder;
    delete window.VideoFrame;
    delete window.EncodedVideoChunk;
  } else if (window.VideoDecoder) {
    // Watch the decoder from outside: which chunks it is given and how often it starts over.
    window.__decodedChunks = [];
    window.__decoderResets = 0;
    const decode = VideoDecoder.prototype.decode;
    VideoDecoder.prototype.decode = function (chunk) {
      window.__decodedChunks.push(chunk.timestamp);
      return decode.call(this, chunk);
    };
    const reset = VideoDecoder.prototype.reset;
    VideoDecoder.prototype.reset = function () {
      window.__decoderResets++;
      return reset.call(this);
    };
    // Which way decoded pictures leave the player: plane copies, or drawing onto its canvas.
    window.__frameCopies = 0;
    window.__frameDraws = 0;
    const copyTo = VideoFrame.prototype.copyTo;
    VideoFrame.prototype.copyTo = function (...args) {
      window.__frameCopies++;
      return copyTo.apply(this, args);
    };
    const drawImage = CanvasRenderingContext2D.prototype.drawImage;
    CanvasRenderingContext2D.prototype.drawImage = function (image, ...rest) {
      if (image instanceof VideoFrame) window.__frameDraws++;
      return drawImage.call(this, image, ...rest);
    };
  }
  if (!withHost) return;
  const fakeResources = '/fake-resources';
  window.__invoked = [];
  window.__SIVRA_HOST__ = {
    label: 'main',
    invoke: async (command, args) => {
      window.__invoked.push([command, args]);
      if (command === 'list_audio_devices') return [];
      if (command === 'request_screen_recording_permission') return true;
      return null;
    },
    listen: async (event, handler) => {
      if (!listeners.has(event)) listeners.set(event, []);
      listeners.get(event).push(handler);
      return () => listeners.set(event, listeners.get(event).filter((h) => h !== handler));
    },
    emit: async () => undefined,
    op: async (area, operation, args) => {
      if (area === 'path' && operation === 'resolve_directory') return `${fakeResources}/${args.path}`;
      if (area === 'app' && operation === 'version') return '0.1.5';
      if (area === 'window' && operation === 'is_fullscreen') return false;
      if (area === 'window' && operation === 'inner_size') return { width: innerWidth, height: innerHeight };
      throw new Error(`operation ${area}:${operation} not allowed for window main`);
    },
    // The resource folder's video library is what the test server serves at /videos.
    assetUrl: (path) => location.origin + path.replace(`${fakeResources}/_up_/video-library`, '/videos'),
  };
}

export async function openStage(context, baseUrl, { query = '', levels = recordedLevels, withHost = true, withoutWebCodecs = false, route, size, stage = 'visuals-stage.html', realClock = false } = {}) {
  const page = await context.newPage();
  if (size) await page.setViewportSize(size);
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  if (route) await route(page);
  await page.addInitScript(pageClockAndHost, { levels, withHost, withoutWebCodecs, realClock });
  await page.goto(`${harnessPage(baseUrl, stage)}${query}`);
  await page.waitForFunction(() => document.querySelector('canvas') !== null && window.__stage?.libraryLoading === false, null, {
    timeout: 30_000,
    polling: 100,
  });
  return { page, errors };
}

/** The application's own page, started the way a user starts it (`start: false` leaves the start screen up). */
export async function openApp(context, baseUrl, { levels = recordedLevels, size, start: press = true, initScript } = {}) {
  const page = await context.newPage();
  if (size) await page.setViewportSize(size);
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.addInitScript(pageClockAndHost, { levels, withHost: true, withoutWebCodecs: false });
  if (initScript) await page.addInitScript(initScript);
  await page.goto(`${baseUrl}/`);
  const start = page.getByRole('button', { name: 'Start My Visuals' });
  await start.waitFor({ timeout: 30_000 });
  if (!press) return { page, errors };
  await start.click();
  await page.waitForFunction(() => document.querySelector('[data-testid="cover"]') === null, null, { timeout: 30_000, polling: 100 });
  return { page, errors };
}

/**
 * Advances n frames in small batches, letting decoders and loaders run between them. After a
 * batch that mounted scene pieces, it waits until their shaders are compiled and they show.
 */
export async function frames(page, n, batch = 6) {
  for (let done = 0; done < n; done += batch) {
    const preparing = await page.evaluate((k) => (window.__frames(k), Number(document.querySelector('canvas')?.dataset.preparing ?? 0)), Math.min(batch, n - done));
    if (preparing > 0) {
      await page.waitForFunction(() => Number(document.querySelector('canvas')?.dataset.preparing ?? 0) === 0, null, { timeout: 120_000, polling: 20 });
    }
    await page.waitForTimeout(5);
  }
}

/**
 * Advances frames until the clip player has put a decoded picture on screen (copied or drawn):
 * on a busy machine the decoder comes up many seconds of real time after the page.
 */
export async function untilClipShows(page) {
  const shown = await repeatUntil(
    () => frames(page, 6).then(() => page.evaluate(() => (window.__frameCopies ?? 0) + (window.__frameDraws ?? 0))),
    (n) => n > 0,
    { timeoutMs: 120_000 },
  );
  if (shown === 0) throw new Error('the clip player put no picture on screen');
}

/**
 * Mean colour and luminance of a region of the WebGL canvas, in fractions of its size
 * ({x0, y0, x1, y1}), plus a coarse grey-level thumbnail for comparing pictures.
 */
export async function sampleRegion(page, region) {
  return page.evaluate(({ x0, y0, x1, y1 }) => {
    const gl = document.querySelector('canvas');
    const w = gl.width;
    const h = gl.height;
    const c = document.createElement('canvas');
    c.width = w;
    c.height = h;
    const ctx = c.getContext('2d');
    ctx.drawImage(gl, 0, 0);
    const sx = Math.floor(x0 * w);
    const sy = Math.floor(y0 * h);
    const sw = Math.max(1, Math.floor((x1 - x0) * w));
    const sh = Math.max(1, Math.floor((y1 - y0) * h));
    const data = ctx.getImageData(sx, sy, sw, sh).data;
    let r = 0;
    let g = 0;
    let b = 0;
    let lit = 0;
    const grid = 16;
    const thumb = new Array(grid * grid).fill(0);
    const counts = new Array(grid * grid).fill(0);
    for (let y = 0; y < sh; y++) {
      for (let x = 0; x < sw; x++) {
        const i = (y * sw + x) * 4;
        r += data[i];
        g += data[i + 1];
        b += data[i + 2];
        const lum = 0.299 * data[i] + 0.587 * data[i + 1] + 0.114 * data[i + 2];
        if (lum > 8) lit++;
        const cell = Math.floor((y * grid) / sh) * grid + Math.floor((x * grid) / sw);
        thumb[cell] += lum;
        counts[cell]++;
      }
    }
    const n = sw * sh;
    return {
      r: r / n,
      g: g / n,
      b: b / n,
      luminance: (0.299 * r + 0.587 * g + 0.114 * b) / n,
      litFraction: lit / n,
      thumb: thumb.map((v, i) => v / Math.max(1, counts[i])),
    };
  }, region);
}

/** Mean absolute difference of two thumbnails, in grey levels. */
export function thumbDistance(a, b) {
  let d = 0;
  for (let i = 0; i < a.thumb.length; i++) d += Math.abs(a.thumb[i] - b.thumb[i]);
  return d / a.thumb.length;
}

export const silence = Array.from({ length: 60 }, () => ({
  bass: 0,
  mid: 0,
  high: 0,
  energy: 0,
  kick: false,
  kick_intensity: 0,
  click: false,
  click_intensity: 0,
}));

export const loudBass = Array.from({ length: 60 }, () => ({
  bass: 100,
  mid: 20,
  high: 10,
  energy: 58.5,
  kick: false,
  kick_intensity: 0,
  click: false,
  click_intensity: 0,
}));
