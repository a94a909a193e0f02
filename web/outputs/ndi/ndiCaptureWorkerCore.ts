// The capture worker's logic, apart from the worker global so it can run in tests: takes each
// captured picture (pixels read back from the scene's WebGL canvas, or a bitmap it draws and
// reads back), lays the overlay over it when there is one, converts it at the output size
// straight into a frame message and sends that on its own socket to the frame server. The
// socket copies the message, so one message buffer serves every frame.
import { drawNdiOverlay } from './drawNdiOverlay';
import { ndiMessageBufferBytes, writeNdiHeader } from './ndiFrameMessage';
import type { NdiFramePicture, NdiFromWorker, NdiOverlay, NdiPixelFormat, NdiToWorker } from './ndiTypes';
import { NdiWorkerSocket } from './ndiWorkerSocket';
import { overlayLayer, PictureConverter, type OverlayLayer, type RgbaPicture } from './pixelConversion';

export interface WorkerSurface {
  canvas: OffscreenCanvas;
  ctx: OffscreenCanvasRenderingContext2D;
}

export interface NdiWorkerDeps {
  post(message: NdiFromWorker, transfer?: Transferable[]): void;
  createCanvas(width: number, height: number): OffscreenCanvas;
  createSocket(url: string): WebSocket;
  now(): number;
}

export class NdiCaptureWorkerCore {
  private width = 1920;
  private height = 1080;
  private ready = false;
  private format: NdiPixelFormat = 'uyvy';
  private surface: WorkerSurface | null = null;
  private overlayCanvas: OffscreenCanvas | null = null;
  private overlay: OverlayLayer | null = null;
  private lastOverlay: NdiOverlay | null = null;
  private readonly converter = new PictureConverter();
  private messageBuffer: ArrayBuffer | null = null;
  private readonly socket: NdiWorkerSocket;

  constructor(private readonly deps: NdiWorkerDeps) {
    this.socket = new NdiWorkerSocket(deps.createSocket, (state) => deps.post({ type: 'socket', ...state }));
  }

  handle(message: NdiToWorker): void {
    switch (message.type) {
      case 'init':
        this.width = message.data.width;
        this.height = message.data.height;
        this.surface = this.makeSurface();
        if (!this.surface) {
          this.ready = false;
          this.deps.post({ type: 'error', error: 'Failed to create 2D context' });
          return;
        }
        this.ready = true;
        this.deps.post({ type: 'ready', format: this.format });
        this.socket.open();
        return;
      case 'config': {
        const { width, height, format } = message.data;
        let resized = false;
        if (width && width !== this.width) {
          this.width = width;
          resized = true;
        }
        if (height && height !== this.height) {
          this.height = height;
          resized = true;
        }
        if (resized && this.surface) {
          this.surface = this.makeSurface();
          this.ready = this.surface !== null;
          // The kept overlay was laid out for the old size.
          if (this.lastOverlay) this.renderOverlay(this.lastOverlay);
        }
        if (format && format !== this.format) this.format = format;
        return;
      }
      case 'frame':
        this.frame(message.data, message.data.overlay);
        return;
      case 'stop':
        this.socket.close();
        this.deps.post({ type: 'stopped' });
        return;
    }
  }

  /** Draws the kept overlay again, for a font that arrived after it was drawn. */
  redrawOverlay(): void {
    if (this.lastOverlay) this.renderOverlay(this.lastOverlay);
  }

  private makeSurface(): WorkerSurface | null {
    const canvas = this.deps.createCanvas(this.width, this.height);
    const ctx = canvas.getContext('2d', { alpha: false, willReadFrequently: true });
    return ctx ? { canvas, ctx } : null;
  }

  private frame(picture: NdiFramePicture, overlay: NdiOverlay | null): void {
    const pixels = 'pixels' in picture ? picture.pixels : undefined;
    const handBack = pixels ? [pixels] : [];
    if (!this.ready || !this.surface) {
      if ('bitmap' in picture) picture.bitmap.close();
      this.deps.post({ type: 'error', error: 'Worker not ready', pixels }, handBack);
      return;
    }
    try {
      const start = this.deps.now();
      const { width, height, format } = this;
      let source: RgbaPicture;
      let getImageDataMs: number | undefined;
      if ('bitmap' in picture) {
        const { ctx } = this.surface;
        ctx.drawImage(picture.bitmap, 0, 0, width, height);
        picture.bitmap.close();
        const readStart = this.deps.now();
        const rgba = ctx.getImageData(0, 0, width, height).data;
        getImageDataMs = this.deps.now() - readStart;
        source = { words: new Uint32Array(rgba.buffer, rgba.byteOffset, width * height), width, height, bottomUp: false };
      } else {
        const count = picture.width * picture.height;
        source = { words: new Uint32Array(picture.pixels, 0, count), width: picture.width, height: picture.height, bottomUp: picture.bottomUp };
      }
      if (overlay) this.renderOverlay(overlay);
      const bytes = ndiMessageBufferBytes(format, width, height);
      if (this.messageBuffer?.byteLength !== bytes) this.messageBuffer = new ArrayBuffer(bytes);
      const { message, pixels: out } = writeNdiHeader(this.messageBuffer, format, width, height);
      this.converter.convert(format, source, width, height, out, this.overlay);
      const workerMs = this.deps.now() - start;
      const sent = this.socket.sendFrame(message, width, height, format);
      this.deps.post({ type: 'frameData', format, width, height, ...sent, pixels, workerMs, getImageDataMs }, handBack);
    } catch (error) {
      if ('bitmap' in picture) {
        try {
          picture.bitmap.close();
        } catch {
          // already closed
        }
      }
      this.deps.post({ type: 'error', error: error instanceof Error ? error.message : String(error), pixels }, handBack);
    }
  }

  private renderOverlay(overlay: NdiOverlay): void {
    if (!this.overlayCanvas || this.overlayCanvas.width !== this.width || this.overlayCanvas.height !== this.height)
      this.overlayCanvas = this.deps.createCanvas(this.width, this.height);
    const ctx = this.overlayCanvas.getContext('2d', { willReadFrequently: true });
    this.lastOverlay = overlay;
    if (!ctx) return;
    drawNdiOverlay(ctx, this.width, this.height, overlay);
    // Read once per change; an overlay with nothing to draw costs the frames nothing.
    const drawn = overlay.trackTitle || overlay.notification;
    this.overlay = drawn ? overlayLayer(ctx.getImageData(0, 0, this.width, this.height).data, this.width, this.height) : null;
  }
}
