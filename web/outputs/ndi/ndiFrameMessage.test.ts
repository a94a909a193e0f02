import { describe, expect, it } from 'vitest';
import { NdiMessageBuffer } from './ndiFrameMessage';

describe('NdiMessageBuffer', () => {
  it('writes the format byte, width and height little-endian, then the pixels', () => {
    const buffer = new NdiMessageBuffer();
    const msg = buffer.pack('uyvy', 1920, 1080, new Uint8Array([9, 8, 7, 6]));
    expect([...msg]).toEqual([2, 0x80, 0x07, 0, 0, 0x38, 0x04, 0, 0, 9, 8, 7, 6]);
    expect([...buffer.pack('bgra', 0x01020304, 1, new Uint8Array(0))]).toEqual([1, 4, 3, 2, 1, 1, 0, 0, 0]);
    expect(buffer.pack('rgba', 1, 1, new Uint8Array(4))[0]).toBe(0);
  });

  it('reuses its buffer for frames that fit and grows by 20 % for one that does not', () => {
    const buffer = new NdiMessageBuffer();
    const first = buffer.pack('uyvy', 2, 2, new Uint8Array(91));
    expect(first.length).toBe(100);
    expect(buffer.capacity).toBe(120);
    const second = buffer.pack('uyvy', 2, 2, new Uint8Array(111).fill(5));
    expect(second.buffer).toBe(first.buffer);
    expect(second.length).toBe(120);
    const third = buffer.pack('uyvy', 2, 2, new Uint8Array(112));
    expect(third.buffer).not.toBe(first.buffer);
    expect(buffer.capacity).toBe(Math.ceil(121 * 1.2));
    // A smaller frame after a larger one sends only its own bytes.
    expect(buffer.pack('uyvy', 1, 1, new Uint8Array([1, 2])).length).toBe(11);
  });
});
