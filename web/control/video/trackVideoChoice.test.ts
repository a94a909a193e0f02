import { beforeEach, describe, expect, it, vi } from 'vitest';
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { WebDatabase } from '../../library/WebDatabase';
import { songIdFor, videoIdForPath } from '../../library/ids';
import { fuzzyTitleMatch } from './fuzzyTitleMatch';
import { rememberVideoForSong, selectVideoForTrack, type LibraryVideo, type VideoChoiceDeps } from './trackVideoChoice';

describe('fuzzyTitleMatch', () => {
  it.each([
    ['Intro', '02 - Intro Loop', true],
    ['Intro', 'Outro', false],
    ['Café', 'cafe loop', false], // the accented letter goes: "caf" is too short to match
    ['Ab!c', 'abc clip', false],
    ['LASER-GRID', 'party/Laser Grid.mp4', true],
    ['Nights (Club Mix)', 'nights.mp4', true],
    ['ab cd ef', 'xb cdx', true], // runs may hold blanks inside
    ['a bcd e', 'xbcd x', false], // runs that begin or end with a blank do not count
    ['', 'anything', false],
  ])('%j against %j → %s', (title, candidate, expected) => {
    expect(fuzzyTitleMatch(title, candidate)).toBe(expected);
  });
});

const LIBRARY: LibraryVideo[] = [
  { path: '01 - Neon Sweep.mp4', displayName: 'Neon Sweep' },
  { path: 'party/Laser Grid.mp4', displayName: 'Laser Grid' },
  { path: 'party/grid-b.mp4', displayName: 'Laser Grid B' },
  { path: 'tavrilume-girl.mp4', displayName: 'tavrilume-girl' },
];

let db: WebDatabase;
beforeEach(async () => {
  globalThis.indexedDB = new IDBFactory();
  globalThis.IDBKeyRange = IDBKeyRange;
  db = new WebDatabase();
  await db.init();
});

function deps(random = 0, database: VideoChoiceDeps['database'] = async () => db) {
  const played: string[] = [];
  const notices: string[] = [];
  return { played, notices, deps: { database, playSyncedVideo: (u: string) => played.push(u), notify: (t: string) => notices.push(t), random: () => random } };
}
const track = (title: string, artist: string | null = 'Sivra') => ({ title, artist, bpm: 0, duration: null, deck: 2, timestamp: 1 });

describe('video choice for a new master track', () => {
  it.each([
    { name: 'title match, first in library order', title: 'Laser Grid', library: LIBRARY, random: 0, url: '/v/party/Laser%20Grid.mp4', notice: 'Video: Laser Grid' },
    { name: 'match on the path when the name differs', title: 'grid-b', library: LIBRARY.slice(2), random: 0, url: '/v/party/grid-b.mp4', notice: 'Video: Laser Grid B' },
    { name: 'random never picks the default clip while others exist', title: 'Zzzz', library: LIBRARY, random: 0.99, url: '/v/party/grid-b.mp4', notice: 'Video: Laser Grid B (random)' },
    { name: 'random, first of the others', title: 'Zzzz', library: LIBRARY, random: 0, url: '/v/01%20-%20Neon%20Sweep.mp4', notice: 'Video: Neon Sweep (random)' },
    { name: 'a name holding "#" and "%" is addressed whole', title: 'Track #1', library: [{ path: 'odd/Track #1 100%.mp4', displayName: 'Track #1 100%' }], random: 0, url: '/v/odd/Track%20%231%20100%25.mp4', notice: 'Video: Track #1 100%' },
    { name: 'the default clip when it is the only one', title: 'Zzzz', library: LIBRARY.slice(3), random: 0.5, url: '/v/tavrilume-girl.mp4', notice: 'Video: tavrilume-girl (random)' },
  ])('$name', async ({ title, library, random, url, notice }) => {
    const d = deps(random);
    await selectVideoForTrack(track(title), library, '/v', d.deps);
    expect(d.played).toEqual([url]);
    expect(d.notices).toEqual([notice]);
  });

  it('a saved video wins over a title match, and a manual choice becomes the saved one', async () => {
    const first = deps();
    const result = await selectVideoForTrack(track('Laser Grid', ''), LIBRARY, '/v', first.deps);
    expect(result?.songId).toBe(songIdFor('Laser Grid', 'Unknown Artist'));
    expect((await db.getSong(result!.songId))?.source).toBe('cdj');

    await rememberVideoForSong(result!.songId, '/v/01%20-%20Neon%20Sweep.mp4', '/v', async () => db);
    expect(await db.getVideo(videoIdForPath('01 - Neon Sweep.mp4'))).toMatchObject({ path: '01 - Neon Sweep.mp4', displayName: 'Neon Sweep' });

    const again = deps();
    await selectVideoForTrack(track('Laser Grid', ''), LIBRARY, '/v', again.deps);
    expect(again.played).toEqual(['/v/01%20-%20Neon%20Sweep.mp4']);
    expect(again.notices).toEqual(['Video: Neon Sweep (saved)']);
  });

  it('a database failure falls through to the title match; nothing happens without a title or a library', async () => {
    const broken = deps(0, () => Promise.reject(new Error('No supported database backend available')));
    await selectVideoForTrack(track('Neon'), LIBRARY, '/v', broken.deps);
    expect(broken.played).toEqual(['/v/01%20-%20Neon%20Sweep.mp4']);
    await expect(rememberVideoForSong('song_x', '/v/a.mp4', '/v', broken.deps.database)).resolves.toBeUndefined();

    const none = deps();
    expect(await selectVideoForTrack(track(''), LIBRARY, '/v', none.deps)).toBeNull();
    expect(await selectVideoForTrack(track('Neon'), [], '/v', none.deps)).toBeNull();
    expect(none.played).toEqual([]);
    vi.restoreAllMocks();
  });
});
