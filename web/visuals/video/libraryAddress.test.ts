import { describe, expect, it } from 'vitest';
import { canonicalVideoAddress, libraryPathOfAddress, libraryVideoAddress } from './libraryAddress';
import { videoNameFromUrl } from './videoNameFromUrl';

const ASSET_ROOT = `asset://localhost/${encodeURIComponent('/opt/sivra/share/_up_/video-library')}`;

describe('library addresses', () => {
  it.each([
    ['Track #1.mp4', 'Track%20%231.mp4'],
    ['What?.mp4', 'What%3F.mp4'],
    ['100% Bass.mp4', '100%25%20Bass.mp4'],
    ['Überfahrt – Ærø.mp4', '%C3%9Cberfahrt%20%E2%80%93%20%C3%86r%C3%B8.mp4'],
    ['party/after hours/Slow Drift.mp4', 'party/after%20hours/Slow%20Drift.mp4'],
    ['a%20b.mp4', 'a%2520b.mp4'],
  ])('%s is addressed as %s and read back whole', (path, encoded) => {
    for (const root of ['/videos', ASSET_ROOT, 'http://127.0.0.1:9/media/asset/lib']) {
      const address = libraryVideoAddress(root, path);
      expect(address).toBe(`${root}/${encoded}`);
      // The parser of the page sees the whole name as path: nothing becomes a query or fragment.
      const url = new URL(address, 'http://127.0.0.1/');
      expect([url.search, url.hash]).toEqual(['', '']);
      expect(libraryPathOfAddress(address, root)).toBe(path);
      expect(canonicalVideoAddress(address, root)).toBe(address);
    }
  });

  it('an address elsewhere has no library path; a stray "%" in an old address is kept as text', () => {
    expect(libraryPathOfAddress('/other/a.mp4', '/videos')).toBeNull();
    expect(libraryPathOfAddress('/videos/100%.mp4', '/videos')).toBe('100%.mp4');
  });

  it('a plain path written before names were encoded compares equal to the encoded address', () => {
    expect(canonicalVideoAddress('/videos/party/Laser Grid.mp4', '/videos')).toBe('/videos/party/Laser%20Grid.mp4');
    expect(canonicalVideoAddress('/other/a b.mp4', '/videos')).toBe('/other/a b.mp4');
  });

  it('notices show the decoded name', () => {
    expect(videoNameFromUrl(libraryVideoAddress('/videos', 'party/01 - Ça #2?.mp4'))).toBe('Ça #2?');
  });
});
