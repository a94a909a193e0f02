// Decoded pictures as raw YUV planes, copied out of each shown VideoFrame so the scene can
// upload them as single-channel textures and convert to RGB in its shaders. That costs a
// fraction of drawing the frame onto a canvas and uploading the canvas.

/** The pixel formats whose planes go to the GPU; every other format takes the canvas path. */
export type PlaneFormat = 'I420' | 'NV12';

export function isPlaneFormat(format: string | null | undefined): format is PlaneFormat {
  return format === 'I420' || format === 'NV12';
}

/** The colour space fields the conversion needs; `null` where the frame does not say. */
export interface PlaneColourSpace {
  matrix: string | null;
  fullRange: boolean | null;
}

export interface PlaneLayout {
  /** Byte offset of the plane in the buffer. */
  offset: number;
  /** Bytes per row; at least the row's own bytes, rounded up to a multiple of 4. */
  stride: number;
  /** Visible samples per row and rows (chroma planes are half size, rounded up). */
  width: number;
  height: number;
  /** Bytes per sample: 1, or 2 for NV12's interleaved chroma. */
  bytesPerTexel: number;
}

/** One published picture. The buffer is only read until the next picture is published. */
export interface VideoPlanes {
  /** Rises with every published picture. */
  version: number;
  format: PlaneFormat;
  width: number;
  height: number;
  colourSpace: PlaneColourSpace;
  data: Uint8Array;
  planes: readonly PlaneLayout[];
  /** One view of `data` per plane, each from the plane's offset to its end. */
  views: readonly Uint8Array[];
}

const ROW_ALIGN = 4;
const alignRow = (bytes: number) => Math.ceil(bytes / ROW_ALIGN) * ROW_ALIGN;

/** Plane layout for a picture of `width` x `height`, with rows padded to 4 bytes. */
export function planeLayout(format: PlaneFormat, width: number, height: number): PlaneLayout[] {
  const cw = Math.ceil(width / 2);
  const ch = Math.ceil(height / 2);
  const luma: PlaneLayout = { offset: 0, stride: alignRow(width), width, height, bytesPerTexel: 1 };
  const after = (p: PlaneLayout) => p.offset + p.stride * p.height;
  if (format === 'NV12') {
    return [luma, { offset: after(luma), stride: alignRow(cw * 2), width: cw, height: ch, bytesPerTexel: 2 }];
  }
  const u: PlaneLayout = { offset: after(luma), stride: alignRow(cw), width: cw, height: ch, bytesPerTexel: 1 };
  const v: PlaneLayout = { offset: after(u), stride: u.stride, width: cw, height: ch, bytesPerTexel: 1 };
  return [luma, u, v];
}

export function planesByteLength(planes: readonly PlaneLayout[]): number {
  const last = planes[planes.length - 1];
  return last.offset + last.stride * last.height;
}

/** The part of a VideoFrame the copier uses. */
export interface CopyableFrame {
  readonly format: string | null;
  readonly displayWidth?: number;
  readonly displayHeight?: number;
  readonly visibleRect: { width: number; height: number } | null;
  readonly colorSpace?: { matrix?: string | null; fullRange?: boolean | null } | null;
  copyTo(destination: Uint8Array, options: { layout: { offset: number; stride: number }[] }): Promise<unknown>;
  clone(): CopyableFrame;
  close(): void;
}

interface Slot {
  data: Uint8Array;
  planes: VideoPlanes;
}

/**
 * Copies frames into two reused buffers in turn and publishes each finished copy. A copy
 * only ever writes into the buffer that is not published, so the picture being drawn is
 * never torn. One copy runs at a time; a frame offered meanwhile waits, and a newer one
 * replaces it. The copier works on its own clone of each frame, so the caller may close
 * its frame at once.
 */
export class PlaneCopier {
  private readonly slots: [Slot | null, Slot | null] = [null, null];
  private publishedSlot = -1;
  private version = 0;
  private format: PlaneFormat | null = null;
  private width = 0;
  private height = 0;
  private layout: PlaneLayout[] = [];
  private copyOptions: { layout: { offset: number; stride: number }[] } = { layout: [] };
  private busy = false;
  private waiting: CopyableFrame | null = null;
  private disposed = false;

  /** Called after each publication with the new picture. */
  constructor(
    private readonly onPublish: (planes: VideoPlanes) => void,
    private readonly onError: (error: Error) => void = () => undefined,
  ) {}

  get published(): VideoPlanes | null {
    return this.publishedSlot < 0 ? null : (this.slots[this.publishedSlot]?.planes ?? null);
  }

  /** Starts copying `frame` (a clone of it); false when its format has no plane path. */
  offer(frame: CopyableFrame): boolean {
    if (this.disposed || !isPlaneFormat(frame.format)) return false;
    const clone = frame.clone();
    if (this.busy) {
      this.waiting?.close();
      this.waiting = clone;
    } else {
      this.start(clone);
    }
    return true;
  }

  dispose(): void {
    this.disposed = true;
    this.waiting?.close();
    this.waiting = null;
  }

  private start(frame: CopyableFrame): void {
    this.busy = true;
    const format = frame.format as PlaneFormat;
    const width = frame.visibleRect?.width ?? frame.displayWidth ?? 0;
    const height = frame.visibleRect?.height ?? frame.displayHeight ?? 0;
    if (format !== this.format || width !== this.width || height !== this.height) {
      this.format = format;
      this.width = width;
      this.height = height;
      this.layout = planeLayout(format, width, height);
      this.copyOptions = { layout: this.layout.map(({ offset, stride }) => ({ offset, stride })) };
      this.slots[0] = null;
      this.slots[1] = null;
      this.publishedSlot = -1;
    }
    const index = this.publishedSlot === 0 ? 1 : 0;
    const slot = (this.slots[index] ??= this.makeSlot(format, width, height));
    const cs = frame.colorSpace;
    let copying: Promise<unknown>;
    try {
      copying = frame.copyTo(slot.data, this.copyOptions);
    } catch (e) {
      copying = Promise.reject(e);
    }
    copying.then(
      () => {
        frame.close();
        if (this.disposed || this.slots[index] !== slot) return this.next();
        slot.planes.version = ++this.version;
        slot.planes.colourSpace.matrix = cs?.matrix ?? null;
        slot.planes.colourSpace.fullRange = cs?.fullRange ?? null;
        this.publishedSlot = index;
        this.onPublish(slot.planes);
        this.next();
      },
      (e: unknown) => {
        frame.close();
        if (!this.disposed) this.onError(e instanceof Error ? e : new Error(String(e)));
        this.next();
      },
    );
  }

  private next(): void {
    this.busy = false;
    const waiting = this.waiting;
    this.waiting = null;
    if (!waiting) return;
    if (this.disposed) waiting.close();
    else this.start(waiting);
  }

  private makeSlot(format: PlaneFormat, width: number, height: number): Slot {
    const data = new Uint8Array(planesByteLength(this.layout));
    return {
      data,
      planes: {
        version: 0,
        format,
        width,
        height,
        colourSpace: { matrix: null, fullRange: null },
        data,
        planes: this.layout,
        views: this.layout.map((p) => data.subarray(p.offset, p.offset + p.stride * p.height)),
      },
    };
  }
}
