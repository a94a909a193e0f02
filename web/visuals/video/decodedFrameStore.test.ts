import { describe, expect, it } from 'vitest';
import { DecodedFrameStore } from './decodedFrameStore';

const frame = (timestamp: number) => ({ timestamp, closed: false, close() { this.closed = true; } });

describe('DecodedFrameStore', () => {
  it('closes a frame replaced under the same timestamp', () => {
    const store = new DecodedFrameStore<ReturnType<typeof frame>>();
    const first = frame(100);
    const second = frame(100);
    store.put(first);
    store.put(second);
    expect(first.closed).toBe(true);
    expect(second.closed).toBe(false);
    expect(store.nearest(100)).toBe(second);
  });

  it('breaks ties in favour of the frame stored first', () => {
    const store = new DecodedFrameStore<ReturnType<typeof frame>>();
    const later = frame(200);
    const earlier = frame(0);
    store.put(later);
    store.put(earlier);
    expect(store.nearest(100)).toBe(later);
  });
});
