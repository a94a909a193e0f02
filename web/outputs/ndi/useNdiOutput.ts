// The NDI output client: starts the native frame server, keeps a WebSocket to it for the
// configuration and the status, grabs the scene's canvas at the rendered rate up to the
// configured one and has the capture worker turn each grab into a UYVY frame message, which the
// worker sends on a socket of its own: the page's thread, busy with read-backs, feeds no socket.
//
// Two grabs may be in the pipeline: the worker converts one while the next is read back, so a
// capture never waits for the worker. A WebGL 2 canvas is read back without waiting for the
// renderer: a read started at one frame is copied out at a later one, once the renderer has
// finished it, into one of two buffers that travel to the worker and back. A WebGL 1 canvas is
// read at once into those buffers; any other canvas goes as a bitmap.
import { useCallback, useEffect, useRef, useState } from 'react';
import { invoke, isNativeHost } from '../../host/host';
import {
  adaptNdiRate,
  createNdiCaptureStats,
  ndiStatsReport,
  pushSample,
  resetNdiCaptureStats,
  retargetNdiCaptureStats,
  type NdiStatsReport,
} from './ndiCaptureStats';
import { ndiBytesPerPixel, ndiSocketAllowance } from './ndiFrameMessage';
import {
  emptyNdiOverlay,
  ndiDefaultConfig,
  ndiDefaultStatus,
  NDI_RECONNECT_MS,
  NDI_SERVER_URL,
  type NdiFromWorker,
  type NdiOutputConfig,
  type NdiOutputStatus,
  type NdiOverlay,
  type NdiPixelFormat,
  type NdiToWorker,
  type NdiWorkerSocketState,
} from './ndiTypes';
import { webglCanvasReader, type NdiAnyCanvasReader } from './webglCanvasReader';
export const NDI_OVERLAY_DEBOUNCE_MS = 80;

export interface NdiOutputState extends NdiOutputConfig, NdiOutputStatus {}

export interface NdiOutputDeps {
  createSocket(url: string): WebSocket;
  createWorker(): Worker;
  createBitmap(canvas: HTMLCanvasElement, width: number, height: number): Promise<ImageBitmap>;
  /** A reader of the canvas's pixels, or null when the canvas has no WebGL context. */
  canvasReader(canvas: HTMLCanvasElement): NdiAnyCanvasReader | null;
  now(): number;
}

export const browserNdiDeps: NdiOutputDeps = {
  createSocket: (url) => new WebSocket(url),
  createWorker: () => new Worker(new URL('./NdiCaptureWorker.ts', import.meta.url), { type: 'module' }),
  createBitmap: (canvas, width, height) =>
    createImageBitmap(canvas, { resizeWidth: width, resizeHeight: height, resizeQuality: 'low' }),
  canvasReader: webglCanvasReader,
  now: () => performance.now(),
};

/** Grabs in the pipeline at most: one in the worker, one being read back meanwhile. */
export const NDI_FRAMES_IN_FLIGHT = 2;
/** How long a stopping worker may take to close its socket before it is ended regardless. */
export const NDI_WORKER_STOP_MS = 1000;
/** A frame this much early still counts as due, so render intervals near the target's are not skipped. */
const PACE_SLACK_MS = 2;

export interface NdiOutput {
  state: NdiOutputState;
  setSourceCanvas(canvas: HTMLCanvasElement | null): void;
  updateConfig(partial: Partial<Omit<NdiOutputConfig, 'enabled'>>): void;
  toggleEnabled(): void;
  updateOverlayData(partial: Partial<NdiOverlay>): void;
  captureFromRenderLoop(): boolean;
  getStats(): NdiStatsReport;
}

/** The panel's caption: the name NDI receivers see, which a rename does not change once the sender exists. */
export function ndiStreamCaption(state: Pick<NdiOutputState, 'name' | 'sourceName'>): string {
  return `Stream visible on LAN as "${state.sourceName ?? state.name}"`;
}

interface ServerStatusMessage {
  type?: unknown;
  ndiAvailable?: unknown;
  ndiActive?: unknown;
  fps?: unknown;
  sourceName?: unknown;
  config?: { name?: unknown };
}

function overlayKey(o: NdiOverlay): string {
  return [o.trackTitle ?? '', o.trackArtist ?? '', o.notification ?? ''].join('|');
}

/** Has the worker close its socket, then ends it (at once if it does not answer in time). */
function endWorker(worker: Worker): void {
  let ended = false;
  const end = () => {
    if (ended) return;
    ended = true;
    clearTimeout(timer);
    worker.terminate();
  };
  const timer = setTimeout(end, NDI_WORKER_STOP_MS);
  worker.onmessage = (event: MessageEvent<NdiFromWorker>) => {
    if (event.data?.type === 'stopped') end();
  };
  worker.onerror = end;
  try {
    worker.postMessage({ type: 'stop' } satisfies NdiToWorker);
  } catch {
    end();
  }
}

export function useNdiOutput(deps: NdiOutputDeps = browserNdiDeps): NdiOutput {
  const [config, setConfig] = useState<NdiOutputConfig>(ndiDefaultConfig);
  const [status, setStatus] = useState<NdiOutputStatus>(ndiDefaultStatus);

  const depsRef = useRef(deps);
  depsRef.current = deps;
  const configRef = useRef(config);
  const socketRef = useRef<WebSocket | null>(null);
  const reconnectTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const workerRef = useRef<Worker | null>(null);
  // The worker's socket as its last report gave it.
  const workerSocket = useRef<NdiWorkerSocketState>({ open: false, bufferedAmount: 0 });
  const canvasRef = useRef<HTMLCanvasElement | null>(null);
  const capturing = useRef(false);
  const inFlight = useRef(0);
  const nextDue = useRef(0);
  const dropped = useRef(0);
  // The worker's output format, as its last reply gave it.
  const outputFormat = useRef<NdiPixelFormat>('uyvy');
  const spareReads = useRef<ArrayBuffer[]>([]);
  const reader = useRef<{ canvas: HTMLCanvasElement; reader: NdiAnyCanvasReader | null } | null>(null);
  // A queued read-back started and not yet handed to the worker, with the page's time spent on it.
  const readWaiting = useRef(false);
  const readWaitingMs = useRef(0);
  const overlay = useRef<NdiOverlay>({ ...emptyNdiOverlay });
  const lastOverlayKey = useRef<string | null>(null);
  const overlayTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const stats = useRef(createNdiCaptureStats(ndiDefaultConfig.frameRate));
  const mounted = useRef(false);

  const clearReconnect = () => {
    if (reconnectTimer.current) clearTimeout(reconnectTimer.current);
    reconnectTimer.current = null;
  };

  const socketOpen = () => socketRef.current?.readyState === WebSocket.OPEN;

  const takeBack = (pixels: ArrayBuffer | undefined) => {
    inFlight.current = Math.max(0, inFlight.current - 1);
    if (pixels && spareReads.current.length < NDI_FRAMES_IN_FLIGHT) spareReads.current.push(pixels);
  };

  const onWorkerMessage = useCallback(
    (event: MessageEvent<NdiFromWorker>, worker: Worker) => {
      // A reply of a worker that was ended belongs to no capture.
      if (worker !== workerRef.current) return;
      const reply = event.data;
      if (reply.type === 'frameData') {
        takeBack(reply.pixels);
        if (reply.format) outputFormat.current = reply.format;
        const s = stats.current;
        if (typeof reply.workerMs === 'number') pushSample(s.workerMsSamples, reply.workerMs);
        if (typeof reply.getImageDataMs === 'number') pushSample(s.getImageDataMsSamples, reply.getImageDataMs);
        s.framesSent += 1;
        adaptNdiRate(s, depsRef.current.now());
        // Not sent: the worker's socket was backed up or closed.
        if (!reply.sent) dropped.current += 1;
        workerSocket.current = { open: reply.open, bufferedAmount: reply.bufferedAmount };
      } else if (reply.type === 'socket') {
        workerSocket.current = { open: reply.open, bufferedAmount: reply.bufferedAmount };
      } else if (reply.type === 'error') {
        takeBack(reply.pixels);
      }
    },
    [],
  );

  const ensureCaptureWorker = useCallback(() => {
    if (workerRef.current) return workerRef.current;
    try {
      const worker = depsRef.current.createWorker();
      worker.onmessage = (event: MessageEvent<NdiFromWorker>) => onWorkerMessage(event, worker);
      // Whatever the worker held is lost with the error.
      worker.onerror = () => {
        inFlight.current = readWaiting.current ? 1 : 0;
      };
      const { width, height, frameRate } = configRef.current;
      worker.postMessage({ type: 'init', data: { width, height, frameRate } } satisfies NdiToWorker);
      workerRef.current = worker;
      workerSocket.current = { open: false, bufferedAmount: 0 };
    } catch {
      workerRef.current = null;
    }
    return workerRef.current;
  }, [onWorkerMessage]);

  const startRenderDrivenCapture = useCallback(() => {
    if (!canvasRef.current || !socketRef.current) return;
    ensureCaptureWorker();
    capturing.current = true;
    inFlight.current = 0;
    dropped.current = 0;
    nextDue.current = 0;
  }, [ensureCaptureWorker]);

  const stopCapture = useCallback(() => {
    capturing.current = false;
    inFlight.current = 0;
    spareReads.current = [];
    reader.current?.reader?.release();
    reader.current = null;
    readWaiting.current = false;
    lastOverlayKey.current = null;
    if (overlayTimer.current) clearTimeout(overlayTimer.current);
    overlayTimer.current = null;
    const worker = workerRef.current;
    workerRef.current = null;
    workerSocket.current = { open: false, bufferedAmount: 0 };
    if (worker) endWorker(worker);
    resetNdiCaptureStats(stats.current);
  }, []);

  const connectNdiServer = useCallback(() => {
    const current = socketRef.current;
    if (current && (current.readyState === WebSocket.OPEN || current.readyState === WebSocket.CONNECTING)) return;
    let ws: WebSocket;
    try {
      ws = depsRef.current.createSocket(NDI_SERVER_URL);
    } catch {
      return;
    }
    ws.binaryType = 'arraybuffer';
    socketRef.current = ws;
    ws.onopen = () => {
      if (socketRef.current !== ws) return;
      setStatus((s) => ({ ...s, connected: true }));
      const { name, width, height, frameRate } = configRef.current;
      ws.send(JSON.stringify({ type: 'config', name, width, height, frameRate }));
    };
    ws.onmessage = (event: MessageEvent) => {
      if (socketRef.current !== ws || typeof event.data !== 'string') return;
      let msg: ServerStatusMessage;
      try {
        msg = JSON.parse(event.data) as ServerStatusMessage;
      } catch {
        return;
      }
      if (!msg || msg.type !== 'status') return;
      const configName = typeof msg.config?.name === 'string' ? msg.config.name : null;
      setStatus((s) => ({
        ...s,
        ndiAvailable: msg.ndiAvailable === true,
        ndiActive: msg.ndiActive === true,
        fps: typeof msg.fps === 'number' ? msg.fps : 0,
        droppedFrames: dropped.current,
        sourceName: typeof msg.sourceName === 'string' ? msg.sourceName : configName,
      }));
    };
    ws.onclose = () => {
      if (socketRef.current !== ws) return;
      socketRef.current = null;
      setStatus(ndiDefaultStatus);
      if (configRef.current.enabled && mounted.current) {
        clearReconnect();
        reconnectTimer.current = setTimeout(() => {
          reconnectTimer.current = null;
          connectNdiServer();
        }, NDI_RECONNECT_MS);
      }
    };
  }, []);

  const disconnectNdiServer = useCallback(() => {
    clearReconnect();
    const ws = socketRef.current;
    socketRef.current = null;
    if (ws) {
      try {
        ws.close();
      } catch {
        // closing twice
      }
    }
  }, []);

  // Mount: start the native server (inside the application), then connect either way.
  useEffect(() => {
    mounted.current = true;
    let alive = true;
    // A page going away ends the capture, and with it the worker's socket.
    window.addEventListener('pagehide', stopCapture);
    void (async () => {
      if (isNativeHost()) {
        try {
          await invoke('start_ndi_server');
        } catch {
          // the connection attempt tells whether a server is there
        }
      }
      if (alive) connectNdiServer();
    })();
    return () => {
      alive = false;
      mounted.current = false;
      window.removeEventListener('pagehide', stopCapture);
      stopCapture();
      disconnectNdiServer();
      setStatus(ndiDefaultStatus);
    };
  }, [connectNdiServer, disconnectNdiServer, stopCapture]);

  useEffect(() => {
    if (config.enabled && status.connected) startRenderDrivenCapture();
    else stopCapture();
  }, [config.enabled, status.connected, startRenderDrivenCapture, stopCapture]);

  useEffect(() => {
    retargetNdiCaptureStats(stats.current, config.frameRate);
  }, [config.frameRate]);

  const setSourceCanvas = useCallback(
    (canvas: HTMLCanvasElement | null) => {
      canvasRef.current = canvas;
      // Output switched on before the scene had a canvas: start now that there is one.
      if (canvas && !capturing.current && configRef.current.enabled && socketOpen()) startRenderDrivenCapture();
    },
    [startRenderDrivenCapture],
  );

  const updateConfig = useCallback((partial: Partial<Omit<NdiOutputConfig, 'enabled'>>) => {
    const merged = { ...configRef.current, ...partial };
    configRef.current = merged;
    setConfig(merged);
    const ws = socketRef.current;
    if (ws && ws.readyState === WebSocket.OPEN) {
      const { name, width, height, frameRate } = merged;
      try {
        ws.send(JSON.stringify({ type: 'config', name, width, height, frameRate }));
      } catch {
        // the close handler follows
      }
    }
    if (workerRef.current && ('width' in partial || 'height' in partial || 'frameRate' in partial)) {
      const { width, height, frameRate } = merged;
      workerRef.current.postMessage({ type: 'config', data: { width, height, frameRate } } satisfies NdiToWorker);
    }
  }, []);

  const toggleEnabled = useCallback(() => {
    const enabled = !configRef.current.enabled;
    const merged = { ...configRef.current, enabled };
    configRef.current = merged;
    setConfig(merged);
    if (enabled) {
      connectNdiServer();
    } else {
      clearReconnect();
      stopCapture();
    }
  }, [connectNdiServer, stopCapture]);

  const updateOverlayData = useCallback((partial: Partial<NdiOverlay>) => {
    if (overlayTimer.current) clearTimeout(overlayTimer.current);
    overlayTimer.current = setTimeout(() => {
      overlayTimer.current = null;
      overlay.current = { ...overlay.current, ...partial };
    }, NDI_OVERLAY_DEBOUNCE_MS);
  }, []);

  const overlayForFrame = () => {
    const key = overlayKey(overlay.current);
    if (key === lastOverlayKey.current) return null;
    lastOverlayKey.current = key;
    return { ...overlay.current };
  };

  const readerFor = (canvas: HTMLCanvasElement) => {
    if (reader.current?.canvas !== canvas) {
      reader.current?.reader?.release();
      // A read of the old canvas is lost with its reader.
      if (readWaiting.current) inFlight.current = Math.max(0, inFlight.current - 1);
      readWaiting.current = false;
      reader.current = { canvas, reader: depsRef.current.canvasReader(canvas) };
    }
    return reader.current.reader;
  };

  /** A buffer for a read-back of `bytes`: one handed back by the worker, or a new one while there are fewer than two. */
  const spareRead = (bytes: number) => {
    let pixels = spareReads.current.pop();
    // A buffer of another canvas size is let go.
    while (pixels && pixels.byteLength !== bytes) pixels = spareReads.current.pop();
    return pixels ?? new ArrayBuffer(bytes);
  };

  const postPixels = (worker: Worker, pixels: ArrayBuffer, width: number, height: number) => {
    const data = { pixels, width, height, bottomUp: true, overlay: overlayForFrame() };
    worker.postMessage({ type: 'frame', data } satisfies NdiToWorker, [pixels]);
  };

  /** Hands a queued read-back to the worker once the renderer has finished it; never waits for it. */
  const handOnFinishedRead = () => {
    const gl = reader.current?.reader;
    const worker = workerRef.current;
    if (!readWaiting.current || !gl?.queued || !worker) return;
    const state = gl.poll();
    if (state === 'waiting') return;
    readWaiting.current = false;
    if (state === 'idle') {
      // The context was lost, and the read with it.
      inFlight.current = Math.max(0, inFlight.current - 1);
      return;
    }
    // The frames in the worker besides this one go out first.
    if (socketBackedUp(inFlight.current - 1)) {
      gl.discard();
      inFlight.current = Math.max(0, inFlight.current - 1);
      dropped.current += 1;
      return;
    }
    const d = depsRef.current;
    const { pendingWidth: width, pendingHeight: height } = gl;
    const pixels = spareRead(width * height * 4);
    const started = d.now();
    try {
      gl.take(new Uint8Array(pixels));
    } catch {
      spareReads.current.push(pixels);
      inFlight.current = Math.max(0, inFlight.current - 1);
      return;
    }
    pushSample(stats.current.getImageDataMsSamples, readWaitingMs.current + d.now() - started);
    postPixels(worker, pixels, width, height);
  };

  /** Starts a capture; whether it did. */
  const captureNdiFrame = useCallback((): boolean => {
    const canvas = canvasRef.current;
    const worker = workerRef.current;
    if (!canvas || !worker || !workerSocket.current.open) return false;
    if (inFlight.current >= NDI_FRAMES_IN_FLIGHT) {
      stats.current.framesDroppedBusy += 1;
      dropped.current += 1;
      return false;
    }
    const d = depsRef.current;
    const gl = readerFor(canvas);
    if (gl?.queued) {
      if (readWaiting.current) return false;
      const started = d.now();
      let queued = false;
      try {
        queued = gl.start();
      } catch {
        queued = false;
      }
      if (!queued) return false;
      readWaitingMs.current = d.now() - started;
      readWaiting.current = true;
      inFlight.current += 1;
      return true;
    }
    if (gl) {
      const { width, height } = gl;
      const bytes = width * height * 4;
      if (bytes === 0) return false;
      const pixels = spareRead(bytes);
      const started = d.now();
      try {
        gl.read(new Uint8Array(pixels));
      } catch {
        spareReads.current.push(pixels);
        return false;
      }
      pushSample(stats.current.getImageDataMsSamples, d.now() - started);
      inFlight.current += 1;
      postPixels(worker, pixels, width, height);
      return true;
    }

    inFlight.current += 1;
    const { width, height } = configRef.current;
    const started = d.now();
    let pending: Promise<ImageBitmap>;
    try {
      pending = d.createBitmap(canvas, width, height);
    } catch {
      inFlight.current -= 1;
      return false;
    }
    pending.then(
      (bitmap) => {
        pushSample(stats.current.bitmapCreateMsSamples, d.now() - started);
        // The capture stopped (or restarted with a new worker) while the bitmap was made.
        if (workerRef.current !== worker || !capturing.current) {
          bitmap.close();
          return;
        }
        worker.postMessage({ type: 'frame', data: { bitmap, overlay: overlayForFrame() } } satisfies NdiToWorker, [bitmap]);
      },
      () => {
        if (workerRef.current === worker) inFlight.current = Math.max(0, inFlight.current - 1);
      },
    );
    return true;
  }, []);

  /**
   * Whether a frame handed to the worker now would find its socket still backed up when it is
   * written: the `ahead` frames already in the worker go out before it. Such a frame is not
   * worth its read-back.
   */
  const socketBackedUp = (ahead: number) => {
    const { width, height } = configRef.current;
    const frameBytes = width * height * ndiBytesPerPixel(outputFormat.current);
    return workerSocket.current.bufferedAmount + ahead * frameBytes > ndiSocketAllowance(width, height, outputFormat.current);
  };

  // Paced to the configured rate, but a frame up to a little early still goes: a scene rendering
  // at about the target rate is then captured at every frame instead of every other.
  const captureFromRenderLoop = useCallback(() => {
    if (!capturing.current || !configRef.current.enabled) return false;
    handOnFinishedRead();
    // Until the worker's socket is open there is nowhere to send a frame.
    if (!workerSocket.current.open) return false;
    const now = depsRef.current.now();
    if (now < nextDue.current - PACE_SLACK_MS) return false;
    // At most one read waits for the renderer.
    if (inFlight.current >= NDI_FRAMES_IN_FLIGHT || readWaiting.current) {
      stats.current.framesDroppedBusy += 1;
      dropped.current += 1;
      return false;
    }
    // Dropped before it costs anything; the schedule stays, so the next rendered frame tries again.
    // A queued read reaches the worker a frame later, when the frames in it now are gone; it is
    // weighed against the socket again then.
    const canvas = canvasRef.current;
    const queued = canvas !== null && readerFor(canvas)?.queued === true;
    if (socketBackedUp(queued ? 0 : inFlight.current)) {
      dropped.current += 1;
      return false;
    }
    if (!captureNdiFrame()) return false;
    // The schedule may run up to half an interval behind, no more: no burst after a stall.
    const interval = 1000 / stats.current.currentFps;
    nextDue.current = (nextDue.current === 0 ? now : Math.max(nextDue.current, now - interval / 2)) + interval;
    return true;
  }, [captureNdiFrame]);

  const getStats = useCallback(() => ndiStatsReport(stats.current), []);

  return {
    state: { ...config, ...status },
    setSourceCanvas,
    updateConfig,
    toggleEnabled,
    updateOverlayData,
    captureFromRenderLoop,
    getStats,
  };
}
