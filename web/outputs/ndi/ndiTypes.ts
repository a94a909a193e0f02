// Shapes shared by the NDI output hook, its pixel worker and the control panel.

export interface NdiOutputConfig {
  name: string;
  width: number;
  height: number;
  frameRate: number;
  enabled: boolean;
}

export interface NdiOutputStatus {
  connected: boolean;
  ndiAvailable: boolean;
  ndiActive: boolean;
  fps: number;
  droppedFrames: number;
  /** The name NDI receivers see (the sender's), or the server's configured name before a sender exists. */
  sourceName: string | null;
}

export interface NdiOverlay {
  trackTitle: string | null;
  trackArtist: string | null;
  trackBpm: number | string | null;
  notification: string | null;
}

export type NdiPixelFormat = 'uyvy' | 'bgra' | 'rgba';

export const ndiDefaultConfig: NdiOutputConfig = {
  name: 'Tavrilume-SIVRA',
  width: 1920,
  height: 1080,
  frameRate: 60,
  enabled: false,
};

export const ndiDefaultStatus: NdiOutputStatus = {
  connected: false,
  ndiAvailable: false,
  ndiActive: false,
  fps: 0,
  droppedFrames: 0,
  sourceName: null,
};

export const emptyNdiOverlay: NdiOverlay = { trackTitle: null, trackArtist: null, trackBpm: null, notification: null };

/** Capture rates from fastest to slowest; the adaptive rate moves along it one rung at a time. */
export const NDI_RATE_LADDER = [60, 30, 25, 24, 20, 15] as const;

export const NDI_SERVER_URL = 'ws://localhost:9900';
/** Wait before a lost connection to the frame server is tried again (the page's and the worker's). */
export const NDI_RECONNECT_MS = 3000;

export interface NdiWorkerSize {
  width: number;
  height: number;
  frameRate: number;
}

/**
 * One captured picture: a bitmap of the canvas (any canvas), or the pixels read back from a
 * WebGL canvas as RGBA, bottom row first, in a buffer that the worker hands back with its reply.
 */
export type NdiFramePicture =
  | { bitmap: ImageBitmap }
  | { pixels: ArrayBuffer; width: number; height: number; bottomUp: boolean };

export type NdiToWorker =
  | { type: 'init'; data: NdiWorkerSize }
  | { type: 'config'; data: Partial<NdiWorkerSize> & { format?: NdiPixelFormat } }
  | { type: 'frame'; data: NdiFramePicture & { overlay: NdiOverlay | null } }
  /** Ends the capture: the worker closes its socket and answers 'stopped'. */
  | { type: 'stop' };

/** The worker's own socket to the frame server as the page needs it for pacing. */
export interface NdiWorkerSocketState {
  open: boolean;
  /** Bytes still unsent on it. */
  bufferedAmount: number;
}

export type NdiFromWorker =
  | { type: 'ready'; format: NdiPixelFormat }
  | ({
      type: 'frameData';
      format: NdiPixelFormat;
      width: number;
      height: number;
      /** Whether the frame message went out on the worker's socket (not: socket closed or backed up). */
      sent: boolean;
      /** The read-back buffer of the frame, returned for the next capture. */
      pixels?: ArrayBuffer;
      workerMs: number;
      /** Time the worker spent reading a bitmap's pixels back; absent for read-back pixels. */
      getImageDataMs?: number;
    } & NdiWorkerSocketState)
  /** The worker's socket opened, closed, or drained past a whole frame. */
  | ({ type: 'socket' } & NdiWorkerSocketState)
  | { type: 'error'; error: string; pixels?: ArrayBuffer }
  | { type: 'stopped' };
