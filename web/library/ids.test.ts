import { describe, expect, it } from 'vitest';
import { generateId, songIdFor, stringHash, videoDisplayName, videoIdForPath } from './ids';

describe('identifiers', () => {
  it('derive from the lower-cased, trimmed key', () => {
    expect(videoIdForPath('abc')).toBe('video_22ci');
    expect(videoIdForPath(' ABC ')).toBe('video_22ci');
    expect(songIdFor('abc', '')).toBe('song_1s0uy');
    expect(songIdFor('  ABC ', ' ')).toBe('song_1s0uy');
  });

  it('wrap the hash to 32 bits and keep 2^31 for the most negative value', () => {
    // "polygenelubricants" is a well-known string whose 31-hash is exactly -2^31.
    expect(stringHash('polygenelubricants')).toBe(-2147483648);
    expect(videoIdForPath('polygenelubricants')).toBe('video_' + (2147483648).toString(36));
    const long = 'x'.repeat(1000);
    expect(Number.isInteger(stringHash(long))).toBe(true);
    expect(Math.abs(stringHash(long))).toBeLessThanOrEqual(2 ** 31);
  });

  it.each([
    ['01 - Intro.MP4', 'Intro'],
    ['2024.mov', '2024'],
    ['07–Sunrise.webm', 'Sunrise'],
    ['12  -  Long Drive .mp4', 'Long Drive'],
    ['clip.avi', 'clip.avi'],
    ['Intro - 01.mp4', 'Intro - 01'],
  ])('display name of %s is %s', (file, name) => {
    expect(videoDisplayName(file)).toBe(name);
  });

  it('makes standard UUIDs also where randomUUID is missing', () => {
    const shape = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
    expect(generateId()).toMatch(shape);
    const original = crypto.randomUUID;
    try {
      Object.defineProperty(crypto, 'randomUUID', { value: undefined, configurable: true });
      const ids = new Set(Array.from({ length: 50 }, () => generateId()));
      expect(ids.size).toBe(50);
      for (const id of ids) expect(id).toMatch(shape);
    } finally {
      Object.defineProperty(crypto, 'randomUUID', { value: original, configurable: true });
    }
  });
});
