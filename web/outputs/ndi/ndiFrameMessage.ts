// The frame server's binary message: one format byte, width and height as unsigned 32-bit
// little-endian values, then the pixels.
import type { NdiPixelFormat } from './ndiTypes';

export const NDI_HEADER_BYTES = 9;
/**
 * Where a message starts in the buffer the capture worker writes it into: 3 bytes in, so that
 * the pixels after the 9-byte header start on a 4-byte boundary and can be written as words.
 */
export const NDI_MESSAGE_OFFSET = 3;

export function ndiFormatCode(format: NdiPixelFormat | string | undefined): number {
  if (format === 'uyvy') return 2;
  if (format === 'bgra') return 1;
  return 0;
}

export function ndiBytesPerPixel(format: NdiPixelFormat | string | undefined): number {
  return format === 'uyvy' ? 2 : 4;
}

/** Bytes the socket may still hold unsent when a frame is written: two whole frames; beyond, the frame is dropped. */
export function ndiSocketAllowance(width: number, height: number, format: NdiPixelFormat | string): number {
  return width * height * ndiBytesPerPixel(format) * 2;
}

/** Bytes of a message buffer for one frame: the lead-in, the header and the pixels. */
export function ndiMessageBufferBytes(format: NdiPixelFormat, width: number, height: number): number {
  return NDI_MESSAGE_OFFSET + NDI_HEADER_BYTES + width * height * ndiBytesPerPixel(format);
}

/**
 * Writes the header of a frame into `buffer` (at least `ndiMessageBufferBytes` long) and answers
 * the whole message's bytes and the pixel area, which the caller fills.
 */
export function writeNdiHeader(
  buffer: ArrayBuffer,
  format: NdiPixelFormat,
  width: number,
  height: number,
): { message: Uint8Array; pixels: Uint8Array } {
  const pixelBytes = width * height * ndiBytesPerPixel(format);
  const message = new Uint8Array(buffer, NDI_MESSAGE_OFFSET, NDI_HEADER_BYTES + pixelBytes);
  const view = new DataView(buffer, NDI_MESSAGE_OFFSET, NDI_HEADER_BYTES);
  view.setUint8(0, ndiFormatCode(format));
  view.setUint32(1, width >>> 0, true);
  view.setUint32(5, height >>> 0, true);
  return { message, pixels: message.subarray(NDI_HEADER_BYTES) };
}
