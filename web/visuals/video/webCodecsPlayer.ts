import { DecodedFrameStore } from './decodedFrameStore';
import { DEMUXER_ERROR_PREFIX, type DemuxedSample, type DemuxerModule } from './demuxer';
import { PlaneCopier, type VideoPlanes } from './videoPlanes';

// A small MP4 player that decodes with WebCodecs. Each shown picture is published as YUV
// planes for the scene's shaders, or drawn into the canvas when its pixel format has no
// plane path. The canvas imitates a video element (size, time and seeking, playback rate,
// ready state, paused) so that scenes and the deck sync treat both sources alike.
//
// All times inside the player are microseconds: sample times are converted from the
// track's own units on arrival, so chunk timestamps, decoded frame timestamps and the
// playback position are compared in one unit.

export const WEBCODECS_UNSUPPORTED = 'WebCodecs not supported in this browser';
export const NO_VIDEO_TRACK = 'No video track found';

export interface WebCodecsControls {
  play(): void;
  pause(): void;
  seek(seconds: number): void;
  destroy(): void;
}

export interface PlayerCanvas extends HTMLCanvasElement {
  videoWidth: number;
  videoHeight: number;
  /** The position in seconds; setting it seeks. */
  currentTime: number;
  /** Speed of the clock, 1 = normal; setting it takes effect from the next frame. */
  playbackRate: number;
  duration: number;
  readyState: number;
  paused: boolean;
  /** Always false: the player loops. */
  ended: boolean;
  /** True from a seek until a picture at the new position is shown. */
  seeking: boolean;
  /** Counts the pictures drawn, so texture users can skip uploading an unchanged canvas. */
  drawCount: number;
  /** The shown picture's YUV planes when its format has a plane path; then the canvas is not drawn. */
  videoPlanes: VideoPlanes | null;
  __webcodecs?: WebCodecsControls;
}

export interface WebCodecsPlayer extends WebCodecsControls {
  canvas: PlayerCanvas;
  getCurrentTime(): number;
  getDuration(): number;
}

type DecoderCtor = {
  new (init: VideoDecoderInit): VideoDecoder;
  isConfigSupported(config: VideoDecoderConfig): Promise<VideoDecoderSupport>;
};
type ChunkCtor = new (init: EncodedVideoChunkInit) => EncodedVideoChunk;

export interface PlayerDeps {
  loadDemuxer(): Promise<DemuxerModule>;
  fetch(url: string, init?: { signal?: AbortSignal }): Promise<Response>;
  now(): number;
  requestFrame(cb: () => void): number;
  cancelFrame(handle: number): void;
  createCanvas(): HTMLCanvasElement;
  VideoDecoder: DecoderCtor;
  EncodedVideoChunk: ChunkCtor;
  /** Longest time from the request to a playable player; a file whose header never appears fails. */
  creationTimeoutMs: number;
  /** Whether pictures in I420 or NV12 are published as planes instead of drawn into the canvas. */
  publishPlanes: boolean;
}

export interface PlayerOptions {
  /** Called once when decoding fails after creation, so the owner can switch sources. */
  onFailure?: (error: Error) => void;
  /**
   * Aborting before the player is ready stops its download and demuxing, releases what it
   * holds and rejects with the signal's reason; after that the owner destroys the player.
   */
  signal?: AbortSignal;
}

const LOOP_MARGIN_S = 0.05;
const LOOP_RESTART_S = 0.01;
const RELEASE_BEHIND_US = 2_000_000;

export function isWebCodecsSupported(): boolean {
  return typeof globalThis.VideoDecoder === 'function' && typeof globalThis.VideoFrame === 'function';
}

function browserDeps(): PlayerDeps {
  return {
    loadDemuxer: () => import('./mp4boxDemuxer').then((m) => m.mp4boxDemuxer),
    fetch: (url, init) => fetch(url, init),
    now: () => performance.now(),
    requestFrame: (cb) => requestAnimationFrame(cb),
    cancelFrame: (h) => cancelAnimationFrame(h),
    createCanvas: () => document.createElement('canvas'),
    VideoDecoder: globalThis.VideoDecoder,
    EncodedVideoChunk: globalThis.EncodedVideoChunk,
    creationTimeoutMs: 15_000,
    publishPlanes: true,
  };
}

interface TimedSample {
  dtsUs: number;
  ctsUs: number;
  durationUs: number;
  key: boolean;
  data: Uint8Array;
}

/** Index of the last sample to decode for a position: the first at or past it, else the last. */
export function lastSampleFor(samples: readonly { dtsUs: number }[], targetUs: number): number {
  for (let i = 0; i < samples.length; i++) if (samples[i].dtsUs >= targetUs) return i;
  return samples.length - 1;
}

/** Index of the key frame that decoding up to sample `last` has to start from. */
export function keySampleBefore(samples: readonly { key: boolean }[], last: number): number {
  for (let i = Math.min(last, samples.length - 1); i > 0; i--) if (samples[i].key) return i;
  return 0;
}

const MAX_PLAYBACK_RATE = 16;

function makeCanvas(deps: PlayerDeps): PlayerCanvas {
  const canvas = deps.createCanvas() as PlayerCanvas;
  canvas.width = 1920;
  canvas.height = 1080;
  canvas.videoWidth = 1920;
  canvas.videoHeight = 1080;
  canvas.duration = 0;
  canvas.readyState = 0;
  canvas.paused = true;
  canvas.ended = false;
  canvas.seeking = false;
  canvas.drawCount = 0;
  canvas.videoPlanes = null;
  return canvas;
}

export async function createWebCodecsPlayer(
  address: string,
  onReady?: () => void,
  options: PlayerOptions = {},
  overrides: Partial<PlayerDeps> = {},
): Promise<WebCodecsPlayer> {
  const hasCodecs = overrides.VideoDecoder !== undefined || isWebCodecsSupported();
  if (!hasCodecs) throw new Error(WEBCODECS_UNSUPPORTED);
  const deps = { ...browserDeps(), ...overrides };
  const { signal } = options;

  signal?.throwIfAborted();
  const demuxerModule = await deps.loadDemuxer();
  signal?.throwIfAborted();
  const canvas = makeCanvas(deps);
  const ctx = canvas.getContext('2d', { alpha: false, desynchronized: true });

  let decoder: VideoDecoder | null = null;
  let decoderConfig: VideoDecoderConfig | null = null;
  const samples: TimedSample[] = [];
  const frames = new DecodedFrameStore();
  let position = 0;
  let duration = 0;
  let timescale = 1000;
  let playing = false;
  let lastTick = 0;
  let lastSent = -1;
  let lastDrawn: VideoFrame | null = null;
  let rate = 1;
  // After a seek nothing is shown until a picture near the new position has been decoded,
  // so the key frame the decoding starts from does not flash up.
  let seekPending = false;
  let publishPlanes = deps.publishPlanes;
  const planeCopier = new PlaneCopier(
    (planes) => {
      if (!destroyed) canvas.videoPlanes = planes;
    },
    () => {
      // An engine that cannot copy planes still draws: the canvas path takes over for good.
      publishPlanes = false;
      canvas.videoPlanes = null;
      lastDrawn = null;
    },
  );
  let tickHandle = 0;
  let destroyed = false;
  let ready = false;
  let failed = false;

  const file = demuxerModule.createFile();

  const fail = (error: Error) => {
    if (failed || destroyed) return;
    failed = true;
    options.onFailure?.(error);
  };

  // Starting decoding over (loop or seek) drops what the decoder still holds from the
  // previous pass, so no frame of that pass arrives later and lingers unreleased.
  const restartDecoding = (fromSample = 0) => {
    lastSent = fromSample - 1;
    lastDrawn = null;
    frames.clear();
    if (decoder && decoderConfig && decoder.state !== 'closed') {
      try {
        decoder.reset();
        decoder.configure(decoderConfig);
      } catch (e) {
        fail(e instanceof Error ? e : new Error(String(e)));
      }
    }
  };

  const sendUpTo = (targetUs: number) => {
    if (!decoder || decoder.state !== 'configured' || samples.length === 0) return;
    const r = lastSampleFor(samples, targetUs);
    if (r <= lastSent) return;
    try {
      for (let i = lastSent + 1; i <= r; i++) {
        const s = samples[i];
        decoder.decode(
          new deps.EncodedVideoChunk({
            type: s.key ? 'key' : 'delta',
            timestamp: s.ctsUs,
            duration: s.durationUs,
            data: s.data,
          }),
        );
      }
      lastSent = r;
    } catch {
      // A refused chunk ends this tick's sending; the next tick tries again from the same sample.
    }
  };

  const drawCurrent = () => {
    if (frames.size === 0) return;
    const positionUs = position * 1_000_000;
    const frame = frames.nearest(positionUs);
    if (!frame) return;
    if (seekPending) {
      const target = samples[lastSampleFor(samples, positionUs)];
      if (target && frame.timestamp + frameSlackUs(target) < Math.min(positionUs, target.ctsUs)) return;
      seekPending = false;
      canvas.seeking = false;
    }
    if (frame !== lastDrawn) {
      if (!(publishPlanes && planeCopier.offer(frame))) {
        ctx?.drawImage(frame, 0, 0);
        canvas.videoPlanes = null;
        canvas.drawCount++;
      }
      lastDrawn = frame;
    }
    // Frames before the drawn one were skipped or are past, and anything more than 2 s
    // behind the position is stale: give them back to the decoder.
    frames.releaseBefore(Math.max(frame.timestamp, positionUs - RELEASE_BEHIND_US));
  };

  // The clock counts from the last moment the position was known. A seek or a change of
  // rate sets a new starting point: without it the next tick would add the whole interval
  // since the tick before (a seek 250 ms after a tick would land 250 ms late, a new rate
  // would apply to time already played at the old one).
  const restartClock = () => {
    lastTick = deps.now();
  };

  // Between ticks the clock runs on, as a media element's does: the deck sync and every other
  // reader get where playback is now, not where it stood when the last picture was chosen (a
  // frame interval earlier, and far more while the page's frames stall).
  const clockTime = () => {
    if (!ready || destroyed || !playing || !(duration > 0)) return position;
    return Math.min(position + ((deps.now() - lastTick) / 1000) * rate, duration);
  };

  const tick = () => {
    if (destroyed) return;
    try {
      if (playing && duration > 0) {
        const now = deps.now();
        position += ((now - lastTick) / 1000) * rate;
        lastTick = now;
        if (position >= duration - LOOP_MARGIN_S) {
          position = LOOP_RESTART_S;
          restartDecoding();
        }
        sendUpTo(position * 1_000_000);
        drawCurrent();
      }
    } catch {
      // One bad frame must not end playback; the next tick tries again.
    }
    // A paused player asks for no frames: a request every frame keeps the web view composing
    // the page for nothing. `play` starts the ticks again.
    tickHandle = !destroyed && playing ? deps.requestFrame(tick) : 0;
  };

  const controls: WebCodecsControls = {
    play() {
      playing = true;
      canvas.paused = false;
      restartClock();
      if (ready && !destroyed && tickHandle === 0) tickHandle = deps.requestFrame(tick);
    },
    pause() {
      // The time played since the last tick counts, as it did for anyone who read the clock.
      position = clockTime();
      playing = false;
      canvas.paused = true;
    },
    seek(seconds: number) {
      if (!Number.isFinite(seconds)) return;
      position = Math.min(Math.max(seconds, 0), duration);
      restartClock();
      const last = lastSampleFor(samples, position * 1_000_000);
      restartDecoding(samples.length > 0 ? keySampleBefore(samples, last) : 0);
      seekPending = true;
      canvas.seeking = true;
    },
    destroy() {
      if (destroyed) return;
      destroyed = true;
      playing = false;
      deps.cancelFrame(tickHandle);
      try {
        file.stop();
      } catch {
        /* already stopped */
      }
      try {
        decoder?.close();
      } catch {
        /* closing a failed decoder throws; nothing is left to release */
      }
      frames.clear();
      planeCopier.dispose();
      canvas.videoPlanes = null;
      samples.length = 0;
    },
  };

  Object.defineProperties(canvas, {
    currentTime: {
      configurable: true,
      get: clockTime,
      set: (seconds: number) => controls.seek(seconds),
    },
    playbackRate: {
      configurable: true,
      get: () => rate,
      set: (value: number) => {
        if (!Number.isFinite(value)) throw new TypeError(`Playback rate must be a finite number, not ${value}`);
        const next = Math.min(Math.max(value, 0), MAX_PLAYBACK_RATE);
        if (next === rate) return;
        // Time since the last tick was played at the old rate.
        position = clockTime();
        rate = next;
        restartClock();
      },
    },
  });

  const player: WebCodecsPlayer = {
    canvas,
    ...controls,
    getCurrentTime: clockTime,
    getDuration: () => duration,
  };

  let timer: ReturnType<typeof setTimeout> | undefined;
  let onAbort: (() => void) | undefined;
  const created = new Promise<WebCodecsPlayer>((resolve, reject) => {
    const rejectOnce = (error: Error) => {
      if (ready || destroyed) return;
      controls.destroy();
      reject(error);
    };

    file.onError = (module, message) => {
      const text = `${DEMUXER_ERROR_PREFIX}: ${module ? `${module}: ` : ''}${message}`;
      if (!ready) rejectOnce(new Error(text));
    };

    file.onSamples = (_id, _user, batch: DemuxedSample[]) => {
      const toUs = 1_000_000 / timescale;
      for (const s of batch) {
        if (!s.data) continue;
        samples.push({
          dtsUs: Math.round(s.dts * toUs),
          ctsUs: Math.round(s.cts * toUs),
          durationUs: Math.round(s.duration * toUs),
          key: s.is_sync,
          data: s.data,
        });
      }
    };

    file.onReady = (movie) => {
      void (async () => {
        const track = movie.tracks.find((t) => t.type === 'video');
        if (!track) throw new Error(NO_VIDEO_TRACK);
        duration = movie.timescale > 0 ? movie.duration / movie.timescale : 0;
        timescale = track.timescale || 1000;
        canvas.width = track.width;
        canvas.height = track.height;
        canvas.videoWidth = track.width;
        canvas.videoHeight = track.height;
        canvas.duration = duration;

        const config: VideoDecoderConfig = {
          codec: track.codec,
          codedWidth: track.width,
          codedHeight: track.height,
          hardwareAcceleration: 'prefer-hardware',
        };
        const description = file.codecDescription(track.id);
        if (description) config.description = description;

        // Some engines read "prefer-hardware" as "hardware only" and refuse the file where
        // no hardware decoder exists; software decoding is then still better than none.
        let support = await deps.VideoDecoder.isConfigSupported(config);
        if (!support.supported) {
          config.hardwareAcceleration = 'no-preference';
          support = await deps.VideoDecoder.isConfigSupported(config);
        }
        if (!support.supported) throw new Error(`Video codec ${track.codec} is not supported`);
        if (destroyed) return;

        decoder = new deps.VideoDecoder({
          output: (frame) => {
            if (destroyed) frame.close();
            else frames.put(frame);
          },
          error: (e) => {
            const error = e instanceof Error ? e : new Error(String(e));
            if (ready) fail(error);
            else rejectOnce(error);
          },
        });
        decoder.configure(config);
        decoderConfig = config;

        file.setExtractionOptions(track.id, null, { nbSamples: Infinity });
        file.start();
        // The whole file is already in: flushing hands over every sample at once instead of
        // waiting for a batch size that an unlimited extraction never reaches.
        file.flush();

        canvas.readyState = 4;
        lastTick = deps.now();
        tickHandle = deps.requestFrame(tick);
        canvas.__webcodecs = controls;
        ready = true;
        onReady?.();
        resolve(player);
      })().catch((e: unknown) => rejectOnce(e instanceof Error ? e : new Error(String(e))));
    };

    timer = setTimeout(
      () => rejectOnce(new Error(`WebCodecs player for ${address} did not become ready`)),
      deps.creationTimeoutMs,
    );
    onAbort = () => rejectOnce(abortReason(signal));
    signal?.addEventListener('abort', onAbort, { once: true });
    void (async () => {
      const response = await deps.fetch(address, signal ? { signal } : undefined);
      if (!response.ok) throw new Error(`Fetching ${address} failed with status ${response.status}`);
      const buffer = await response.arrayBuffer();
      if (destroyed) return;
      file.appendFile(buffer);
      file.flush();
    })().catch((e: unknown) => rejectOnce(e instanceof Error ? e : new Error(String(e))));
  });
  try {
    return await created;
  } finally {
    clearTimeout(timer);
    if (onAbort) signal?.removeEventListener('abort', onAbort);
  }
}

function abortReason(signal: AbortSignal | undefined): Error {
  const reason: unknown = signal?.reason;
  return reason instanceof Error ? reason : new DOMException('The video load was superseded', 'AbortError');
}

/** How far before its target a picture may be and still count as the seek's picture. */
function frameSlackUs(sample: { durationUs: number }): number {
  return Math.max(sample.durationUs, 1);
}
