import { describe, expect, it, vi } from 'vitest';
import { createWebCodecsPlayer, NO_VIDEO_TRACK, type PlayerDeps } from './webCodecsPlayer';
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

class FakeDecoder {
  static supported = true;
  static hardwareOnly = false;
  static instances: FakeDecoder[] = [];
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
    const frame = new FakeFrame(chunk.timestamp);
    this.outputs.push(frame);
    this.init.output(frame);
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

  it('neither decodes nor draws while paused, and does not count paused time', async () => {
    const h = harness();
    const player = await createWebCodecsPlayer('/videos/a.mp4', undefined, {}, h.deps);
    h.frame(500);
    expect(h.decoder().chunks).toHaveLength(0);
    expect(player.canvas.paused).toBe(true);
    player.play();
    h.frame(100);
    player.pause();
    h.frame(5000);
    player.play();
    h.frame(100);
    expect(player.getCurrentTime()).toBeCloseTo(0.2, 6);
  });

  it('seek clamps to the duration and decodes again from the first sample', async () => {
    const h = harness();
    const player = await createWebCodecsPlayer('/videos/a.mp4', undefined, {}, h.deps);
    player.play();
    h.frame(500);
    player.seek(99);
    expect(player.getCurrentTime()).toBe(3);
    h.frame(16); // past the end: loops
    expect(player.getCurrentTime()).toBeCloseTo(0.01, 6);
    player.seek(1.5);
    h.frame(0);
    expect(h.drawn.at(-1)).toBe(1_500_000);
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
