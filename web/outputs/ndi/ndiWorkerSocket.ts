// The capture worker's own connection to the frame server. Frame messages go out on it from the
// worker's thread, which the page's read-backs do not hold up, so the socket drains while the page
// is busy. It connects again after a loss until closed, and reports how backed up it is (in whole
// frames still unsent), since the page reads back no frame this socket would drop.
import { ndiBytesPerPixel, ndiSocketAllowance } from './ndiFrameMessage';
import { NDI_RECONNECT_MS, NDI_SERVER_URL, type NdiPixelFormat, type NdiWorkerSocketState } from './ndiTypes';

/** How often a backed-up socket is looked at until it has drained: a WebSocket has no drain event. */
export const NDI_DRAIN_POLL_MS = 4;

const OPEN = 1;

export class NdiWorkerSocket {
  private ws: WebSocket | null = null;
  private closed = true;
  private reconnectTimer: ReturnType<typeof setTimeout> | null = null;
  private drainTimer: ReturnType<typeof setTimeout> | null = null;
  private frameBytes = 1;
  // Whole frames unsent as last reported: a report goes out only when this changes.
  private reportedFrames = 0;

  constructor(
    private readonly createSocket: (url: string) => WebSocket,
    private readonly report: (state: NdiWorkerSocketState) => void,
  ) {}

  open(): void {
    if (!this.closed) return;
    this.closed = false;
    this.connect();
  }

  close(): void {
    this.closed = true;
    if (this.reconnectTimer) clearTimeout(this.reconnectTimer);
    if (this.drainTimer) clearTimeout(this.drainTimer);
    this.reconnectTimer = this.drainTimer = null;
    const ws = this.ws;
    this.ws = null;
    this.reportedFrames = 0;
    if (!ws) return;
    ws.onopen = ws.onclose = null;
    try {
      ws.close();
    } catch {
      // closing twice
    }
  }

  get state(): NdiWorkerSocketState {
    const ws = this.ws;
    return ws?.readyState === OPEN ? { open: true, bufferedAmount: ws.bufferedAmount } : { open: false, bufferedAmount: 0 };
  }

  /**
   * Sends one frame message unless more than two whole frames are still unsent (the frame is then
   * dropped), and answers whether it went with the socket's state, which the caller passes on.
   */
  sendFrame(message: Uint8Array, width: number, height: number, format: NdiPixelFormat): NdiWorkerSocketState & { sent: boolean } {
    const ws = this.ws;
    let sent = false;
    if (ws && ws.readyState === OPEN) {
      this.frameBytes = Math.max(1, width * height * ndiBytesPerPixel(format));
      if (ws.bufferedAmount <= ndiSocketAllowance(width, height, format)) {
        try {
          ws.send(message);
          sent = true;
        } catch {
          // a socket closing under us; its close handler takes over
        }
      }
    }
    this.reportedFrames = this.framesUnsent();
    this.watchDrain();
    return { sent, ...this.state };
  }

  private framesUnsent(): number {
    return Math.ceil(this.state.bufferedAmount / this.frameBytes);
  }

  private watchDrain(): void {
    if (this.drainTimer || this.reportedFrames === 0) return;
    this.drainTimer = setTimeout(() => {
      this.drainTimer = null;
      const frames = this.framesUnsent();
      if (frames !== this.reportedFrames) {
        this.reportedFrames = frames;
        this.report(this.state);
      }
      this.watchDrain();
    }, NDI_DRAIN_POLL_MS);
  }

  private connect(): void {
    this.reconnectTimer = null;
    if (this.closed) return;
    let ws: WebSocket;
    try {
      ws = this.createSocket(NDI_SERVER_URL);
    } catch {
      this.retry();
      return;
    }
    ws.binaryType = 'arraybuffer';
    this.ws = ws;
    ws.onopen = () => {
      if (this.ws === ws) this.report(this.state);
    };
    ws.onclose = () => {
      if (this.ws !== ws) return;
      this.ws = null;
      this.reportedFrames = 0;
      this.report({ open: false, bufferedAmount: 0 });
      this.retry();
    };
  }

  private retry(): void {
    if (!this.closed) this.reconnectTimer = setTimeout(() => this.connect(), NDI_RECONNECT_MS);
  }
}
