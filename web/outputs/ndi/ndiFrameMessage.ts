// The frame server's binary message: one format byte, width and height as unsigned 32-bit
// little-endian values, then the pixels.
import type { NdiPixelFormat } from './ndiTypes';

export const NDI_HEADER_BYTES = 9;

export function ndiFormatCode(format: NdiPixelFormat | string | undefined): number {
  if (format === 'uyvy') return 2;
  if (format === 'bgra') return 1;
  return 0;
}

export function ndiBytesPerPixel(format: NdiPixelFormat | string | undefined): number {
  return format === 'uyvy' ? 2 : 4;
}

/**
 * One reusable message buffer: grown with 20 % headroom when a frame does not fit, so steady
 * frames allocate nothing. `pack` answers a view of exactly the message's bytes.
 */
export class NdiMessageBuffer {
  private buffer: Uint8Array | null = null;

  get capacity(): number {
    return this.buffer?.length ?? 0;
  }

  pack(format: NdiPixelFormat | string | undefined, width: number, height: number, pixels: Uint8Array): Uint8Array {
    const length = NDI_HEADER_BYTES + pixels.length;
    if (!this.buffer || this.buffer.length < length) this.buffer = new Uint8Array(Math.ceil(length * 1.2));
    const view = new DataView(this.buffer.buffer, this.buffer.byteOffset, NDI_HEADER_BYTES);
    view.setUint8(0, ndiFormatCode(format));
    view.setUint32(1, width >>> 0, true);
    view.setUint32(5, height >>> 0, true);
    this.buffer.set(pixels, NDI_HEADER_BYTES);
    return this.buffer.subarray(0, length);
  }
}
