import { describe, expect, it } from 'vitest';
import { ndiMessageBufferBytes, writeNdiHeader } from './ndiFrameMessage';

describe('writeNdiHeader', () => {
  it('writes the format byte, width and height little-endian, with the pixels word-aligned after them', () => {
    const buffer = new ArrayBuffer(ndiMessageBufferBytes('uyvy', 1920, 1080));
    const { message, pixels } = writeNdiHeader(buffer, 'uyvy', 1920, 1080);
    expect([...message.subarray(0, 9)]).toEqual([2, 0x80, 0x07, 0, 0, 0x38, 0x04, 0, 0]);
    expect(message.length).toBe(9 + 1920 * 1080 * 2);
    expect(pixels.byteOffset % 4).toBe(0);
    expect(pixels.length).toBe(1920 * 1080 * 2);
    pixels[0] = 77;
    expect(message[9]).toBe(77);

    const small = new ArrayBuffer(ndiMessageBufferBytes('bgra', 1, 1) + 40);
    const bgra = writeNdiHeader(small, 'bgra', 1, 1);
    expect([...bgra.message]).toEqual([1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0]);
    expect(writeNdiHeader(small, 'rgba', 1, 1).message[0]).toBe(0);
  });
});
