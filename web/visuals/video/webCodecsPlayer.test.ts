// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { createWebCodecsPlayer, NO_VIDEO_TRACK, type PlayerCanvas, type PlayerDeps } from './webCodecsPlayer';
import type { DemuxedMovie, DemuxedSample, DemuxerFile } from './demuxer';

// A 3 s, 30 fps clip in a 90 kHz track: one sample every 3000 track units (33 333 µs).
const TRACK_TIMESCALE = 90_000;
const FRAME_UNITS = 3000;
const SAMPLE_COUNT = 90;

class FakeFrame {
  closed = false;
  constructor(readonly timestamp: number) {}
  close() {
    this.closed = true;
  }
}

// A decoded picture in I420 whose plane copies finish on the next microtask. Clones share
// the root's counters, so the test sees every close of every reference to one picture.
class PlaneFrame extends FakeFrame {
  readonly format = 'I420';
  readonly visibleRect = { width: 4, height: 2 };
  readonly colorSpace = { matrix: 'bt709', fullRange: false };
  closes = 0;
  cloneCloses = 0;
  clones = 0;
  copyTargets: Uint8Array[] = [];
  constructor(timestamp: number, private readonly root: PlaneFrame | null = null) {
    super(timestamp);
  }
  clone(): PlaneFrame {
    (this.root ?? this).clones++;
    return new PlaneFrame(this.timestamp, this.root ?? this);
  }
  async copyTo(dest: Uint8Array) {
    (this.root ?? this).copyTargets.push(dest);
    dest.fill(this.timestamp % 251);
  }
  close() {
    super.close();
    if (this.root) this.root.cloneCloses++;
    else this.closes++;
  }
}

class FakeDecoder {
  static makeFrame = (timestamp: number): FakeFrame => new FakeFrame(timestamp);
  static supported = true;
  static hardwareOnly = false;
  static instances: FakeDecoder[] = [];
  /** While set, decoded pictures wait here, as a real decoder's output arrives later. */
  static held: FakeFrame[] | null = null;
  static configs: { hardwareAcceleration?: string }[] = [];
  static isConfigSupported = vi.fn(async (config: { hardwareAcceleration?: string }) => ({
    supported: FakeDecoder.supported && !(FakeDecoder.hardwareOnly && config.hardwareAcceleration === 'prefer-hardware'),
  }));
  state: 'unconfigured' | 'configured' | 'closed' = 'unconfigured';
  chunks: { type: string; timestamp: number; duration: number }[] = [];
  outputs: FakeFrame[] = [];
  resets = 0;
  constructor(private readonly init: { output(f: FakeFrame): void; error(e: unknown): void }) {
    FakeDecoder.instances.push(this);
  }
  configure(config: { hardwareAcceleration?: string }) {
    FakeDecoder.configs.push({ ...config });
    this.state = 'configured';
  }
  decode(chunk: { type: string; timestamp: number; duration: number }) {
    this.chunks.push(chunk);
    const frame = FakeDecoder.makeFrame(chunk.timestamp);
    this.outputs.push(frame);
    if (FakeDecoder.held) FakeDecoder.held.push(frame);
    else this.init.output(frame);
  }
  /** Hands out the pictures held back since `holdOutputs`, one call per picture. */
  release(count = Infinity) {
    const held = FakeDecoder.held ?? [];
    for (const frame of held.splice(0, count)) this.init.output(frame);
  }
  reset() {
    this.resets++;
    this.state = 'unconfigured';
  }
  close() {
    this.state = 'closed';
  }
  failLater(message: string) {
    this.state = 'closed';
    this.init.error(new Error(message));
  }
}

class FakeChunk {
  type: string;
  timestamp: number;
  duration: number;
  constructor(init: { type: string; timestamp: number; duration: number }) {
    this.type = init.type;
    this.timestamp = init.timestamp;
    this.duration = init.duration;
  }
}

interface FileBehaviour {
  movie?: DemuxedMovie;
  demuxError?: string;
  silent?: boolean;
}

function fakeDemuxer(behaviour: FileBehaviour) {
  const movie: DemuxedMovie = behaviour.movie ?? {
    duration: 3000,
    timescale: 1000,
    tracks: [
      { id: 2, type: 'audio', codec: 'mp4a.40.2', timescale: 48000, width: 0, height: 0 },
      { id: 1, type: 'video', codec: 'avc1.4d401f', timescale: TRACK_TIMESCALE, width: 640, height: 360 },
    ],
  };
  const samples: DemuxedSample[] = Array.from({ length: SAMPLE_COUNT }, (_, i) => ({
    dts: i * FRAME_UNITS,
    cts: i * FRAME_UNITS,
    duration: FRAME_UNITS,
    is_sync: i % 30 === 0,
    data: new Uint8Array([i]),
  }));
  return {
    createFile(): DemuxerFile {
      const file: DemuxerFile = {
        appendFile() {
          queueMicrotask(() => {
            if (behaviour.silent) return;
            if (behaviour.demuxError) file.onError?.('ISOFile', behaviour.demuxError);
            else file.onReady?.(movie);
          });
        },
        flush() {},
        setExtractionOptions() {},
        start() {
          file.onSamples?.(1, null, samples);
        },
        stop() {},
        codecDescription: () => new Uint8Array([1, 2, 3]),
      };
      return file;
    },
  };
}

function harness(behaviour: FileBehaviour = {}, response: Response = new Response(new ArrayBuffer(16))) {
  FakeDecoder.instances = [];
  FakeDecoder.configs = [];
  FakeDecoder.supported = true;
  FakeDecoder.hardwareOnly = false;
  FakeDecoder.held = null;
  FakeDecoder.makeFrame = (timestamp) => new FakeFrame(timestamp);
  let now = 1000;
  let pending: (() => void) | null = null;
  const drawn: number[] = [];
  const canvas = document.createElement('canvas');
  canvas.getContext = (() => ({ drawImage: (f: FakeFrame) => drawn.push(f.timestamp) })) as never;
  const deps: Partial<PlayerDeps> = {
    loadDemuxer: async () => fakeDemuxer(behaviour),
    fetch: async () => response,
    now: () => now,
    requestFrame: (cb) => {
      pending = cb;
      return 1;
    },
    cancelFrame: () => {
      pending = null;
    },
    createCanvas: () => canvas,
    VideoDecoder: FakeDecoder as never,
    EncodedVideoChunk: FakeChunk as never,
    creationTimeoutMs: 50,
  };
  return {
    deps,
    drawn,
    decoder: () => FakeDecoder.instances[0],
    /** Whether the player has asked for an animation frame. */
    framePending: () => pending !== null,
    /** Advances the page clock by `ms` without running a frame (time between two frames). */
    advance(ms: number) {
      now += ms;
    },
    /** Advances the page clock by `ms` and runs one animation frame. */
    frame(ms: number) {
      now += ms;
      const cb = pending;
      pending = null;
      cb?.();
    },
  };
}

describe('createWebCodecsPlayer', () => {
  it('sends chunks in microseconds and draws the frame nearest the position, not the newest', async () => {
    const h = harness();
    const player = await createWebCodecsPlayer('/videos/a.mp4', undefined, {}, h.deps);
    expect(player.canvas.videoWidth).toBe(640);
    expect(player.canvas.duration).toBe(3);
    expect(player.canvas.readyState).toBe(4);
    player.play();
    h.frame(1010); // position 1.01 s
    const sent = h.decoder().chunks.map((c) => c.timestamp);
    // One sample past the position is decoded (sample 31 at 1.0333 s) ...
    expect(sent.at(-1)).toBe(Math.round((31 * FRAME_UNITS * 1_000_000) / TRACK_TIMESCALE));
    expect(h.decoder().chunks[0]).toMatchObject({ type: 'key', duration: 33_333 });
    // ... but the frame shown is the one at 1.0 s.
    expect(h.drawn).toEqual([1_000_000]);
    expect(player.canvas.currentTime).toBeCloseTo(1.01, 6);
    // The same picture again is neither drawn nor counted as a change of the canvas.
    const draws = player.canvas.drawCount;
    h.frame(5);
    expect(h.drawn).toEqual([1_000_000]);
    expect(player.canvas.drawCount).toBe(draws);
  });

  it('closes every skipped frame and keeps only the drawn one and those ahead', async () => {
    const h = harness();
    const player = await createWebCodecsPlayer('/videos/a.mp4', undefined, {}, h.deps);
    player.play();
    for (let i = 0; i < 40; i++) h.frame(16);
    const outputs = h.decoder().outputs;
    const open = outputs.filter((f) => !f.closed);
    const shown = h.drawn.at(-1)!;
    expect(open.every((f) => f.timestamp >= shown)).toBe(true);
    expect(open.length).toBeLessThanOrEqual(2);
    expect(outputs.length).toBeGreaterThan(10);
  });

  it('closes the frames of the previous pass when it loops and decodes again from the first sample', async () => {
    const h = harness();
    const player = await createWebCodecsPlayer('/videos/a.mp4', undefined, {}, h.deps);
    player.play();
    h.frame(2900); // 2.9 s: decoded up to the end region
    const beforeLoop = [...h.decoder().outputs];
    h.frame(60); // 2.96 s ≥ 3 − 0.05: loops to 0.01 s
    expect(player.getCurrentTime()).toBeCloseTo(0.01, 6);
    expect(beforeLoop.every((f) => f.closed)).toBe(true);
    expect(h.decoder().resets).toBe(1);
    const afterLoop = h.decoder().chunks.slice(-2);
    expect(afterLoop.map((c) => c.timestamp)).toEqual([0, 33_333]);
    expect(h.drawn.at(-1)).toBe(0);
  });

  it('neither decodes, draws nor asks for frames while paused, and does not count paused time', async () => {
    const h = harness();
    const player = await createWebCodecsPlayer('/videos/a.mp4', undefined, {}, h.deps);
    h.frame(500);
    player.canvas.currentTime = 1; // a seek while paused shows only once playing
    h.frame(500);
    expect(h.decoder().chunks).toHaveLength(0);
    expect(player.canvas.paused).toBe(true);
    player.canvas.currentTime = 0;
    player.play();
    h.frame(100);
    player.pause();
    h.frame(5000);
    // Paused, it asks for no frames (each would keep the page composing); playing asks again.
    expect(h.framePending()).toBe(false);
    player.play();
    expect(h.framePending()).toBe(true);
    h.frame(100);
    expect(player.getCurrentTime()).toBeCloseTo(0.2, 6);
  });

  it('seek clamps to the duration and decodes from the key frame before the target', async () => {
    const h = harness();
    const player = await createWebCodecsPlayer('/videos/a.mp4', undefined, {}, h.deps);
    player.play();
    h.frame(500);
    player.seek(99);
    expect(player.getCurrentTime()).toBe(3);
    h.frame(16); // past the end: loops
    expect(player.getCurrentTime()).toBeCloseTo(0.01, 6);
    const sent = h.decoder().chunks.length;
    player.seek(1.5);
    expect(player.canvas.seeking).toBe(true);
    h.frame(0);
    // Key frames every 30 samples: the decoder starts over at the one of 1.0 s.
    expect(h.decoder().chunks[sent]).toMatchObject({ type: 'key', timestamp: 1_000_000 });
    expect(h.decoder().chunks.at(-1)!.timestamp).toBe(1_500_000);
    expect(h.drawn.at(-1)).toBe(1_500_000);
    expect(player.canvas.seeking).toBe(false);
  });

  it('destroy closes the decoder and every stored frame', async () => {
    const h = harness();
    const player = await createWebCodecsPlayer('/videos/a.mp4', undefined, {}, h.deps);
    player.play();
    h.frame(1000);
    player.destroy();
    expect(h.decoder().state).toBe('closed');
    expect(h.decoder().outputs.every((f) => f.closed)).toBe(true);
  });

  it('asks for hardware decoding first and settles for software where there is none', async () => {
    const h = harness();
    FakeDecoder.hardwareOnly = true;
    await createWebCodecsPlayer('/videos/a.mp4', undefined, {}, h.deps);
    expect(FakeDecoder.configs[0].hardwareAcceleration).toBe('no-preference');
    const h2 = harness();
    await createWebCodecsPlayer('/videos/a.mp4', undefined, {}, h2.deps);
    expect(FakeDecoder.configs[0].hardwareAcceleration).toBe('prefer-hardware');
  });

  it('calls onReady once, then reports a later decoder error for fallback', async () => {
    const h = harness();
    const onReady = vi.fn();
    const onFailure = vi.fn();
    const player = await createWebCodecsPlayer('/videos/a.mp4', onReady, { onFailure }, h.deps);
    expect(onReady).toHaveBeenCalledTimes(1);
    expect(player.canvas.__webcodecs).toBeDefined();
    h.decoder().failLater('decode failed');
    h.decoder().failLater('decode failed again');
    expect(onFailure).toHaveBeenCalledTimes(1);
    expect(onFailure.mock.calls[0][0].message).toBe('decode failed');
  });

  it.each([
    ['before it starts', 'never'],
    ['while the file downloads', 'download'],
    ['while the header is awaited', 'header'],
  ] as const)('a load aborted %s stops, releases its download and rejects at once', async (_name, stage) => {
    const h = harness({ silent: true });
    h.deps.creationTimeoutMs = 60_000;
    const seen: { url: string; signal?: AbortSignal }[] = [];
    h.deps.fetch = (url, init) => {
      seen.push({ url, signal: init?.signal });
      if (stage === 'download') {
        // A download that only ends when it is aborted, as a real fetch does.
        return new Promise<Response>((_resolve, reject) =>
          init?.signal?.addEventListener('abort', () => reject(init.signal!.reason)),
        );
      }
      return Promise.resolve(new Response(new ArrayBuffer(16)));
    };
    const load = new AbortController();
    if (stage === 'never') load.abort();
    const created = createWebCodecsPlayer('/videos/a.mp4', undefined, { signal: load.signal }, h.deps);
    created.catch(() => undefined);
    for (let i = 0; i < 5; i++) await Promise.resolve();
    load.abort();
    await expect(created).rejects.toMatchObject({ name: 'AbortError' });
    if (stage === 'never') expect(seen).toEqual([]);
    else expect(seen.map((f) => f.signal?.aborted)).toEqual([true]);
    expect(FakeDecoder.instances).toHaveLength(0);
  });

  it('an abort after the player is ready leaves it playing', async () => {
    const h = harness();
    const load = new AbortController();
    const player = await createWebCodecsPlayer('/videos/a.mp4', undefined, { signal: load.signal }, h.deps);
    load.abort();
    player.play();
    h.frame(100);
    expect(h.decoder().state).toBe('configured');
    expect(h.drawn.length).toBeGreaterThan(0);
  });

  it.each([
    ['an unsupported codec', {}, () => (FakeDecoder.supported = false), /not supported/],
    ['a missing file', {}, null, /status 404/],
    ['a file without a video track', { movie: { duration: 1, timescale: 1, tracks: [] } }, null, NO_VIDEO_TRACK],
    ['a demuxer error', { demuxError: 'bad box' }, null, 'MP4Box error: ISOFile: bad box'],
    ['a file whose header never appears', { silent: true }, null, /did not become ready/],
  ] as const)('rejects %s', async (_name, behaviour, before, message) => {
    const h = harness(
      behaviour as FileBehaviour,
      _name === 'a missing file' ? new Response('', { status: 404 }) : new Response(new ArrayBuffer(16)),
    );
    before?.();
    await expect(createWebCodecsPlayer('/videos/a.mp4', undefined, {}, h.deps)).rejects.toThrow(message);
  });
});

describe('the player as a media element for the deck sync', () => {
  it('a written position seeks and a playback rate moves the clock at that speed', async () => {
    const h = harness();
    const player = await createWebCodecsPlayer('/videos/a.mp4', undefined, {}, h.deps);
    const video = player.canvas;
    player.play();
    h.frame(100);
    expect(video.playbackRate).toBe(1);
    video.playbackRate = 1.5;
    h.frame(200);
    expect(video.currentTime).toBeCloseTo(0.4, 6);
    video.currentTime = 2.2;
    expect(video.currentTime).toBeCloseTo(2.2, 6);
    h.frame(0);
    expect(h.drawn.at(-1)).toBe(Math.round((66 * FRAME_UNITS * 1_000_000) / TRACK_TIMESCALE));
    video.playbackRate = 0.5;
    h.frame(200);
    expect(video.currentTime).toBeCloseTo(2.3, 6);
    expect(video.ended).toBe(false);
    expect(() => (video.playbackRate = Number.NaN)).toThrow(TypeError);
    video.playbackRate = -2;
    expect(video.playbackRate).toBe(0);
  });

  it.each([
    // [case, ms from the last frame to the change, the change, position after the next frame of 16 ms]
    ['a seek 250 ms after a frame lands on the target', 250, (v: PlayerCanvas): void => void (v.currentTime = 2), 2.016],
    ['a seek 1 s after a frame lands on the target', 1000, (v: PlayerCanvas): void => void (v.currentTime = 0.5), 0.516],
    // 0.1 s played, 250 ms at rate 1, then 16 ms at 2: the new rate counts from its change only.
    ['a rate change 250 ms after a frame applies from the change on', 250, (v: PlayerCanvas): void => void (v.playbackRate = 2), 0.382],
    ['a rate change to 0 keeps the time played before it', 250, (v: PlayerCanvas): void => void (v.playbackRate = 0), 0.35],
  ] as const)('%s', async (_name, gapMs, act, expected) => {
    const h = harness();
    const player = await createWebCodecsPlayer('/videos/a.mp4', undefined, {}, h.deps);
    player.play();
    h.frame(100);
    h.advance(gapMs);
    act(player.canvas);
    h.frame(16);
    expect(player.getCurrentTime()).toBeCloseTo(expected, 6);
  });

  it('between frames the position runs on at the playback rate, and the next frame agrees with it', async () => {
    const h = harness();
    const player = await createWebCodecsPlayer('/videos/a.mp4', undefined, {}, h.deps);
    const video = player.canvas;
    player.play();
    h.frame(100);
    h.advance(50);
    expect(video.currentTime).toBeCloseTo(0.15, 6);
    expect(player.getCurrentTime()).toBeCloseTo(0.15, 6);
    video.playbackRate = 2;
    h.advance(25);
    expect(video.currentTime).toBeCloseTo(0.2, 6);
    h.frame(0);
    expect(video.currentTime).toBeCloseTo(0.2, 6);
    // A pause between frames keeps the time played up to it, and the clock then stands.
    h.advance(30);
    player.pause();
    h.advance(500);
    expect(video.currentTime).toBeCloseTo(0.26, 6);
    // Near the end it reads no further than the duration until a frame loops it.
    video.currentTime = 2.98;
    player.play();
    h.advance(100);
    expect(video.currentTime).toBe(3);
  });

  it('after a seek shows nothing until the picture at the target is decoded', async () => {
    const h = harness();
    const player = await createWebCodecsPlayer('/videos/a.mp4', undefined, {}, h.deps);
    player.play();
    h.frame(100);
    const shownBefore = h.drawn.length;
    FakeDecoder.held = [];
    player.canvas.playbackRate = 0; // the position stays at the target while the test looks
    player.canvas.currentTime = 1.5;
    h.frame(16);
    const decoder = h.decoder();
    decoder.release(1); // the key frame at 1.0 s
    h.frame(16);
    expect(h.drawn.length).toBe(shownBefore);
    expect(player.canvas.seeking).toBe(true);
    decoder.release();
    h.frame(16);
    expect(h.drawn.slice(shownBefore)).toEqual([1_500_000]);
    expect(player.canvas.seeking).toBe(false);
  });
});

describe('the player publishing planes', () => {
  async function planePlayer() {
    const h = harness();
    FakeDecoder.makeFrame = (timestamp) => new PlaneFrame(timestamp);
    const published: { version: number; data: Uint8Array }[] = [];
    const player = await createWebCodecsPlayer('/videos/a.mp4', undefined, {}, h.deps);
    const settle = async () => {
      for (let i = 0; i < 4; i++) await Promise.resolve();
      const planes = player.canvas.videoPlanes;
      if (planes && planes.version !== published.at(-1)?.version) published.push({ version: planes.version, data: planes.data });
    };
    return { h, player, published, settle };
  }

  it('publishes each shown picture once into two reused buffers and never draws the canvas', async () => {
    const { h, player, published, settle } = await planePlayer();
    player.play();
    const shown: number[] = [];
    for (let i = 0; i < 30; i++) {
      h.frame(i % 3 === 0 ? 50 : 10); // some frames show a new picture, some the same one
      await settle();
    }
    const outputs = h.decoder().outputs as PlaneFrame[];
    for (const f of outputs) if (f.clones > 0) shown.push(f.timestamp);
    expect(shown.length).toBeGreaterThan(10);
    // One copy and one publication per shown picture, none for repeats.
    expect(outputs.every((f) => f.clones <= 1)).toBe(true);
    expect(published).toHaveLength(shown.length);
    expect(published.map((p) => p.version)).toEqual(shown.map((_, i) => i + 1));
    expect(new Set(published.map((p) => p.data)).size).toBe(2);
    expect(published.at(-1)!.data[0]).toBe(shown.at(-1)! % 251);
    expect(h.drawn).toEqual([]);
    expect(player.canvas.drawCount).toBe(0);
  });

  it('closes every picture and every copy exactly once, through loops, seeks and destroy', async () => {
    const { h, player, settle } = await planePlayer();
    player.play();
    for (let i = 0; i < 200; i++) {
      h.frame(33);
      if (i === 50) player.canvas.currentTime = 0.5;
      await settle();
    }
    player.destroy();
    await settle();
    const outputs = h.decoder().outputs as PlaneFrame[];
    expect(outputs.length).toBeGreaterThan(150);
    expect(outputs.filter((f) => f.closes !== 1)).toEqual([]);
    expect(outputs.filter((f) => f.cloneCloses !== f.clones)).toEqual([]);
    expect(player.canvas.videoPlanes).toBeNull();
  });

  it('a decoder error after publishing still hands the source over to the fallback', async () => {
    const onFailure = vi.fn();
    const h = harness();
    FakeDecoder.makeFrame = (timestamp) => new PlaneFrame(timestamp);
    const player = await createWebCodecsPlayer('/videos/a.mp4', undefined, { onFailure }, h.deps);
    player.play();
    h.frame(100);
    await Promise.resolve();
    await Promise.resolve();
    expect(player.canvas.videoPlanes).not.toBeNull();
    h.decoder().failLater('decode failed');
    expect(onFailure).toHaveBeenCalledTimes(1);
  });

  it('pictures in other formats are drawn into the canvas', async () => {
    const h = harness();
    FakeDecoder.makeFrame = (timestamp) => Object.assign(new PlaneFrame(timestamp), { format: 'BGRA' });
    const player = await createWebCodecsPlayer('/videos/a.mp4', undefined, {}, h.deps);
    player.play();
    h.frame(100);
    await Promise.resolve();
    expect(h.drawn).toHaveLength(1);
    expect(player.canvas.videoPlanes).toBeNull();
  });
});
