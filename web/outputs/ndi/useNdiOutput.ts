// The NDI output client: starts the native frame server, keeps one WebSocket to it, grabs the
// scene's canvas at a paced rate and has the capture worker turn each grab into UYVY pixels,
// which go to the server as binary frame messages.
import { useCallback, useEffect, useRef, useState } from 'react';
import { invoke, isNativeHost } from '../../shell/host';
import {
  adaptNdiRate,
  createNdiCaptureStats,
  ndiStatsReport,
  pushSample,
  resetNdiCaptureStats,
  retargetNdiCaptureStats,
  type NdiStatsReport,
} from './ndiCaptureStats';
import { NdiMessageBuffer, ndiBytesPerPixel } from './ndiFrameMessage';
import {
  emptyNdiOverlay,
  ndiDefaultConfig,
  ndiDefaultStatus,
  NDI_SERVER_URL,
  type NdiFromWorker,
  type NdiOutputConfig,
  type NdiOutputStatus,
  type NdiOverlay,
  type NdiPixelFormat,
  type NdiToWorker,
} from './ndiTypes';

export const NDI_RECONNECT_MS = 3000;
export const NDI_OVERLAY_DEBOUNCE_MS = 80;

export interface NdiOutputState extends NdiOutputConfig, NdiOutputStatus {}

export interface NdiOutputDeps {
  createSocket(url: string): WebSocket;
  createWorker(): Worker;
  createBitmap(canvas: HTMLCanvasElement, width: number, height: number): Promise<ImageBitmap>;
  now(): number;
}

export const browserNdiDeps: NdiOutputDeps = {
  createSocket: (url) => new WebSocket(url),
  createWorker: () => new Worker(new URL('./NdiCaptureWorker.ts', import.meta.url), { type: 'module' }),
  createBitmap: (canvas, width, height) =>
    createImageBitmap(canvas, { resizeWidth: width, resizeHeight: height, resizeQuality: 'low' }),
  now: () => performance.now(),
};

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

export function useNdiOutput(deps: NdiOutputDeps = browserNdiDeps): NdiOutput {
  const [config, setConfig] = useState<NdiOutputConfig>(ndiDefaultConfig);
  const [status, setStatus] = useState<NdiOutputStatus>(ndiDefaultStatus);

  const depsRef = useRef(deps);
  depsRef.current = deps;
  const configRef = useRef(config);
  const socketRef = useRef<WebSocket | null>(null);
  const reconnectTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const workerRef = useRef<Worker | null>(null);
  const canvasRef = useRef<HTMLCanvasElement | null>(null);
  const capturing = useRef(false);
  const busy = useRef(false);
  const lastCaptureAt = useRef(0);
  const dropped = useRef(0);
  const message = useRef(new NdiMessageBuffer());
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

  const writeNdiFrame = useCallback((width: number, height: number, bytes: Uint8Array, format: NdiPixelFormat | string) => {
    const ws = socketRef.current;
    if (!ws || ws.readyState !== WebSocket.OPEN) return;
    // More than two whole frames still queued: the link cannot keep up, skip this one.
    if (ws.bufferedAmount > width * height * ndiBytesPerPixel(format) * 2) {
      dropped.current += 1;
      return;
    }
    try {
      ws.send(message.current.pack(format, width, height, bytes));
    } catch {
      // a socket closing under us; its close handler takes over
    }
  }, []);

  const onWorkerMessage = useCallback(
    (event: MessageEvent<NdiFromWorker>) => {
      const reply = event.data;
      if (reply.type === 'frameData') {
        const s = stats.current;
        if (typeof reply.workerMs === 'number') pushSample(s.workerMsSamples, reply.workerMs);
        if (typeof reply.getImageDataMs === 'number') pushSample(s.getImageDataMsSamples, reply.getImageDataMs);
        s.framesSent += 1;
        adaptNdiRate(s, depsRef.current.now());
        writeNdiFrame(reply.width, reply.height, new Uint8Array(reply.data), reply.format ?? 'rgba');
        busy.current = false;
      } else if (reply.type === 'error') {
        busy.current = false;
      }
    },
    [writeNdiFrame],
  );

  const ensureCaptureWorker = useCallback(() => {
    if (workerRef.current) return workerRef.current;
    try {
      const worker = depsRef.current.createWorker();
      worker.onmessage = onWorkerMessage;
      worker.onerror = () => {
        busy.current = false;
      };
      const { width, height, frameRate } = configRef.current;
      worker.postMessage({ type: 'init', data: { width, height, frameRate } } satisfies NdiToWorker);
      workerRef.current = worker;
    } catch {
      workerRef.current = null;
    }
    return workerRef.current;
  }, [onWorkerMessage]);

  const startRenderDrivenCapture = useCallback(() => {
    if (!canvasRef.current || !socketRef.current) return;
    ensureCaptureWorker();
    capturing.current = true;
    busy.current = false;
    dropped.current = 0;
    lastCaptureAt.current = 0;
  }, [ensureCaptureWorker]);

  const stopCapture = useCallback(() => {
    capturing.current = false;
    busy.current = false;
    lastOverlayKey.current = null;
    if (overlayTimer.current) clearTimeout(overlayTimer.current);
    overlayTimer.current = null;
    const worker = workerRef.current;
    workerRef.current = null;
    if (worker) {
      try {
        worker.postMessage({ type: 'stop' } satisfies NdiToWorker);
      } catch {
        // a worker that failed to start
      }
      worker.terminate();
    }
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

  const captureNdiFrame = useCallback(() => {
    const canvas = canvasRef.current;
    const worker = workerRef.current;
    if (!canvas || !worker || !socketOpen()) return;
    if (busy.current) {
      stats.current.framesDroppedBusy += 1;
      dropped.current += 1;
      return;
    }
    busy.current = true;
    const { width, height } = configRef.current;
    const d = depsRef.current;
    const started = d.now();
    let pending: Promise<ImageBitmap>;
    try {
      pending = d.createBitmap(canvas, width, height);
    } catch {
      busy.current = false;
      return;
    }
    pending.then(
      (bitmap) => {
        pushSample(stats.current.bitmapCreateMsSamples, d.now() - started);
        // The capture stopped (or restarted with a new worker) while the bitmap was made.
        if (workerRef.current !== worker || !capturing.current) {
          bitmap.close();
          return;
        }
        const key = overlayKey(overlay.current);
        let sent: NdiOverlay | null = null;
        if (key !== lastOverlayKey.current) {
          lastOverlayKey.current = key;
          sent = { ...overlay.current };
        }
        worker.postMessage({ type: 'frame', data: { bitmap, overlay: sent } } satisfies NdiToWorker, [bitmap]);
      },
      () => {
        busy.current = false;
      },
    );
  }, []);

  const captureFromRenderLoop = useCallback(() => {
    if (!capturing.current || !configRef.current.enabled) return false;
    const now = depsRef.current.now();
    if (now - lastCaptureAt.current < 1000 / stats.current.currentFps) return false;
    if (busy.current) {
      stats.current.framesDroppedBusy += 1;
      dropped.current += 1;
      return false;
    }
    lastCaptureAt.current = now;
    captureNdiFrame();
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
