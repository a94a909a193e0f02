// The capture worker's logic, apart from the worker global so it can run in tests: takes each
// captured picture (pixels read back from the scene's WebGL canvas, or a bitmap it draws and
// reads back), lays the overlay over it when there is one, and converts it at the output size
// straight into a frame message. Message buffers go to the page and come back once sent, so
// steady frames allocate nothing.
import { drawNdiOverlay } from './drawNdiOverlay';
import { ndiMessageBufferBytes, NDI_MESSAGE_OFFSET, writeNdiHeader } from './ndiFrameMessage';
import type { NdiFramePicture, NdiFromWorker, NdiOverlay, NdiPixelFormat, NdiToWorker } from './ndiTypes';
import { overlayLayer, PictureConverter, type OverlayLayer, type RgbaPicture } from './pixelConversion';

export interface WorkerSurface {
  canvas: OffscreenCanvas;
  ctx: OffscreenCanvasRenderingContext2D;
}

export interface NdiWorkerDeps {
  post(message: NdiFromWorker, transfer?: Transferable[]): void;
  createCanvas(width: number, height: number): OffscreenCanvas;
  now(): number;
}

/** Buffers the worker keeps between frames: one being filled, one coming back from the page. */
const SPARE_BUFFERS = 2;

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
  private spare: ArrayBuffer[] = [];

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
          // The kept overlay was laid out for the old size.
          if (this.lastOverlay) this.renderOverlay(this.lastOverlay);
        }
        if (format && format !== this.format) this.format = format;
        return;
      }
      case 'frame':
        this.frame(message.data, message.data.overlay);
        return;
      case 'buffer':
        if (this.spare.length < SPARE_BUFFERS) this.spare.push(message.data);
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
      const buffer = this.takeBuffer(ndiMessageBufferBytes(format, width, height));
      const { message, pixels: out } = writeNdiHeader(buffer, format, width, height);
      this.converter.convert(format, source, width, height, out, this.overlay);
      this.deps.post(
        {
          type: 'frameData',
          format,
          width,
          height,
          data: buffer,
          offset: NDI_MESSAGE_OFFSET,
          length: message.length,
          pixels,
          workerMs: this.deps.now() - start,
          getImageDataMs,
        },
        [buffer, ...handBack],
      );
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

  private takeBuffer(bytes: number): ArrayBuffer {
    while (this.spare.length > 0) {
      const buffer = this.spare.pop()!;
      // Buffers of another output size are let go.
      if (buffer.byteLength === bytes) return buffer;
    }
    return new ArrayBuffer(bytes);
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
