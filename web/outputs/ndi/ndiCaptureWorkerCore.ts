// The capture worker's logic, apart from the worker global so it can run in tests: draws each
// bitmap at the output size, lays the cached overlay over it, reads the pixels back and
// converts them.
import { drawNdiOverlay } from './drawNdiOverlay';
import type { NdiFromWorker, NdiOverlay, NdiPixelFormat, NdiToWorker } from './ndiTypes';
import { convertRgbaToBgra, convertRgbaToUyvy } from './pixelConversion';

export interface WorkerSurface {
  canvas: OffscreenCanvas;
  ctx: OffscreenCanvasRenderingContext2D;
}

export interface NdiWorkerDeps {
  post(message: NdiFromWorker, transfer?: Transferable[]): void;
  createCanvas(width: number, height: number): OffscreenCanvas;
  now(): number;
}

export class NdiCaptureWorkerCore {
  private width = 1920;
  private height = 1080;
  private ready = false;
  private format: NdiPixelFormat = 'uyvy';
  private surface: WorkerSurface | null = null;
  private overlayCanvas: OffscreenCanvas | null = null;
  private overlayShown = false;
  private lastOverlay: NdiOverlay | null = null;

  constructor(private readonly deps: NdiWorkerDeps) {}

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
          // The cached overlay was laid out for the old size.
          if (this.lastOverlay) this.renderOverlay(this.lastOverlay);
        }
        if (format && format !== this.format) this.format = format;
        return;
      }
      case 'frame':
        this.frame(message.data.bitmap, message.data.overlay);
        return;
      case 'stop':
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

  private frame(bitmap: ImageBitmap, overlay: NdiOverlay | null): void {
    if (!this.ready || !this.surface) {
      bitmap.close();
      this.deps.post({ type: 'error', error: 'Worker not ready' });
      return;
    }
    try {
      const start = this.deps.now();
      const { ctx } = this.surface;
      const { width, height } = this;
      ctx.drawImage(bitmap, 0, 0, width, height);
      bitmap.close();
      if (overlay) this.renderOverlay(overlay);
      if (this.overlayShown && this.overlayCanvas) ctx.drawImage(this.overlayCanvas, 0, 0);
      const readStart = this.deps.now();
      const rgba = ctx.getImageData(0, 0, width, height).data;
      const getImageDataMs = this.deps.now() - readStart;
      let bytes: Uint8Array;
      if (this.format === 'uyvy') bytes = convertRgbaToUyvy(rgba, width, height);
      else if (this.format === 'bgra') bytes = convertRgbaToBgra(rgba, new Uint8Array(rgba.buffer, rgba.byteOffset, rgba.length));
      else bytes = new Uint8Array(rgba.buffer, rgba.byteOffset, rgba.length);
      const data = bytes.buffer as ArrayBuffer;
      this.deps.post(
        { type: 'frameData', format: this.format, width, height, data, workerMs: this.deps.now() - start, getImageDataMs },
        [data],
      );
    } catch (error) {
      try {
        bitmap.close();
      } catch {
        // already closed
      }
      this.deps.post({ type: 'error', error: error instanceof Error ? error.message : String(error) });
    }
  }

  private renderOverlay(overlay: NdiOverlay): void {
    if (!this.overlayCanvas || this.overlayCanvas.width !== this.width || this.overlayCanvas.height !== this.height)
      this.overlayCanvas = this.deps.createCanvas(this.width, this.height);
    const ctx = this.overlayCanvas.getContext('2d');
    if (!ctx) return;
    drawNdiOverlay(ctx, this.width, this.height, overlay);
    this.lastOverlay = overlay;
    this.overlayShown = true;
  }
}
