import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { defaultSongSettings, type VideoEntry } from './records';
import { songIdFor, videoIdForPath } from './ids';

// Each test gets a fresh IndexedDB and a fresh copy of the lazily opened store.
async function freshModules() {
  globalThis.indexedDB = new IDBFactory();
  globalThis.IDBKeyRange = IDBKeyRange;
  vi.resetModules();
  return import('./getDatabase');
}

function rawRequest<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

function openRaw(): Promise<IDBDatabase> {
  return rawRequest(indexedDB.open('tavrilume'));
}

const entries: VideoEntry[] = [
  { filename: '01 - Intro.mp4', folder: '', path: '01 - Intro.mp4' },
  { filename: 'Snow.webm', folder: 'winter', path: 'winter/Snow.webm' },
  { filename: 'Beach.mov', folder: 'summer', path: 'summer/Beach.mov' },
];

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(1_700_000_000_000);
});
afterEach(() => {
  vi.useRealTimers();
});

describe('getDatabase', () => {
  it('opens once for concurrent first callers and writes the default settings row', async () => {
    const { getDatabase } = await freshModules();
    const [a, b] = await Promise.all([getDatabase(), getDatabase()]);
    expect(a).toBe(b);
    expect(a.isReady()).toBe(true);
    expect(await getDatabase()).toBe(a);
    const row = await a.getAppSettings();
    expect(row).toMatchObject({ id: 'app', ndiName: 'Tavrilume-SIVRA', ndiFrameRate: 30, visualizerParams: {} });
  });

  it('fails without IndexedDB and tries again on the next call', async () => {
    const { getDatabase, NO_DATABASE_BACKEND } = await freshModules();
    const saved = globalThis.indexedDB;
    // @ts-expect-error simulating a page without IndexedDB
    delete globalThis.indexedDB;
    await expect(getDatabase()).rejects.toThrow(NO_DATABASE_BACKEND);
    globalThis.indexedDB = saved;
    await expect(getDatabase()).resolves.toBeTruthy();
  });

  it('declares the seven tables with their indexes', async () => {
    const { getDatabase } = await freshModules();
    const db = await getDatabase();
    db.close();
    const raw = await openRaw();
    expect([...raw.objectStoreNames].sort()).toEqual(
      ['appSettings', 'playSessions', 'presets', 'songSettings', 'songVideoMappings', 'songs', 'videos'].sort(),
    );
    const tx = raw.transaction(['songs', 'videos', 'presets', 'songSettings', 'songVideoMappings'], 'readonly');
    expect([...tx.objectStore('songs').indexNames]).toContain('defaultVideoId');
    const videos = tx.objectStore('videos');
    expect(videos.keyPath).toBe('id');
    expect(videos.index('tags').multiEntry).toBe(true);
    expect([...videos.indexNames]).toContain('tavrilId');
    expect(tx.objectStore('presets').index('tags').multiEntry).toBe(true);
    expect(tx.objectStore('songSettings').index('[songId+timestamp]').keyPath).toEqual(['songId', 'timestamp']);
    expect(tx.objectStore('songVideoMappings').index('[songId+videoId]').keyPath).toEqual(['songId', 'videoId']);
    raw.close();
  });
});

describe('WebDatabase', () => {
  it('returns defaults for a missing settings row without writing, and lays updates over them', async () => {
    const { getDatabase } = await freshModules();
    const db = await getDatabase();
    const raw = await openRaw();
    await rawRequest(raw.transaction('appSettings', 'readwrite').objectStore('appSettings').delete('app'));
    const defaults = await db.getAppSettings();
    expect(defaults).toMatchObject({ id: 'app', defaultTheme: 'default', visualizerParams: {} });
    expect(await rawRequest(raw.transaction('appSettings').objectStore('appSettings').count())).toBe(0);
    vi.setSystemTime(1_700_000_000_500);
    const stored = await db.updateAppSettings({ visualizerParams: { bounce: true }, showUI: false });
    expect(stored).toMatchObject({ id: 'app', showUI: false, ndiWidth: 1920, visualizerParams: { bounce: true } });
    expect(stored.updatedAt).toBe(1_700_000_000_500);
    expect(await db.getAppSettings()).toEqual(stored);
    raw.close();
  });

  it('overlapping read-modify-write updates keep each other\'s changes', async () => {
    const { getDatabase } = await freshModules();
    const db = await getDatabase();
    await Promise.all([db.updateAppSettings({ showUI: false }), db.updateAppSettings({ ndiName: 'Stage' })]);
    expect(await db.getAppSettings()).toMatchObject({ showUI: false, ndiName: 'Stage' });
    const session = await db.startSession('s1');
    await Promise.all([db.recordSessionSettings(session.id, 'a'), db.recordSessionSettings(session.id, 'b')]);
    expect((await db.exportData()).sessions[0].settingsUsed.sort()).toEqual(['a', 'b']);
  });

  it('finds or creates songs by normalised title and artist', async () => {
    const { getDatabase } = await freshModules();
    const db = await getDatabase();
    const created = await db.findOrCreateSong('Song A ', 'DJ X', { source: 'cdj', bpm: 128 });
    expect(created).toMatchObject({ id: songIdFor('song a', 'dj x'), title: 'Song A ', artist: 'DJ X', bpm: 128 });
    vi.setSystemTime(1_700_000_001_000);
    const again = await db.findOrCreateSong('song a', 'dj x');
    expect(again).toEqual(created);
    const updated = await db.findOrCreateSong('SONG A', 'dj x', { bpm: undefined, duration: 200 });
    expect(updated.bpm).toBeUndefined();
    expect('bpm' in updated).toBe(false);
    expect(updated.duration).toBe(200);
    expect(updated.createdAt).toBe(1_700_000_000_000);
    expect(updated.updatedAt).toBe(1_700_000_001_000);
  });

  it('syncs videos from the library: ids, names, tags, removal of stale rows and their links', async () => {
    const { getDatabase } = await freshModules();
    const db = await getDatabase();
    const first = await db.syncVideosFromFilesystem(entries);
    expect(first.map((v) => v.displayName)).toEqual(['Intro', 'Snow', 'Beach']);
    expect(first[1]).toMatchObject({ id: videoIdForPath('winter/Snow.webm'), folder: 'winter', tags: ['winter', 'seasonal'] });
    expect(first[0].tags).toEqual([]);
    expect(await db.getVideoFolders()).toEqual(['', 'summer', 'winter']);
    expect((await db.getVideos()).map((v) => v.displayName)).toEqual(['Beach', 'Intro', 'Snow']);
    expect((await db.getVideos({ folder: '' })).map((v) => v.path)).toEqual(['01 - Intro.mp4']);
    expect((await db.getVideos({ tags: ['summer'], orderDir: 'desc' })).map((v) => v.displayName)).toEqual(['Beach']);
    expect((await db.getVideos({ search: 'NO', offset: 0, limit: 5 })).map((v) => v.displayName)).toEqual(['Snow']);

    const song = await db.findOrCreateSong('t', 'a');
    await db.linkVideoToSong(song.id, first[2].id);
    vi.setSystemTime(1_700_000_009_000);
    const second = await db.syncVideosFromFilesystem([entries[0], entries[1], entries[1]]);
    expect(second[0].createdAt).toBe(1_700_000_000_000);
    expect(second[0].updatedAt).toBe(1_700_000_009_000);
    expect(await db.getVideo(first[2].id)).toBeNull();
    expect(await db.getVideosForSong(song.id)).toEqual([]);
    expect((await db.getVideos()).length).toBe(2);

    await db.syncVideosFromFilesystem([]);
    expect(await db.getVideos()).toEqual([]);
  });

  it('keeps one default video per song', async () => {
    const { getDatabase } = await freshModules();
    const db = await getDatabase();
    const [v1, v2] = await db.syncVideosFromFilesystem(entries);
    const song = await db.findOrCreateSong('Track', 'Artist');
    await db.linkVideoToSong(song.id, v1.id);
    await db.setDefaultVideoForSong(song.id, v2.id);
    expect((await db.getDefaultVideoForSong(song.id))?.id).toBe(v2.id);
    // choosing again, as default, a video the song was linked to before
    await db.setDefaultVideoForSong(song.id, v1.id);
    expect((await db.getDefaultVideoForSong(song.id))?.id).toBe(v1.id);
    expect((await db.getSong(song.id))?.defaultVideoId).toBe(v1.id);
    const links = await db.exportData();
    expect(links.songVideoMappings.filter((m) => m.isDefault).map((m) => m.videoId)).toEqual([v1.id]);
    expect(links.songVideoMappings.find((m) => m.videoId === v1.id)?.id).toBe(`${song.id}_${v1.id}`);

    await db.unlinkVideoFromSong(song.id, v1.id);
    expect((await db.getSong(song.id))?.defaultVideoId).toBeUndefined();
    expect(await db.getDefaultVideoForSong(song.id)).toBeNull();
    expect((await db.getSongsForVideo(v2.id)).map((s) => s.id)).toEqual([song.id]);
  });

  it('overlapping writes leave one default video per song and one settings row per position', async () => {
    const { getDatabase } = await freshModules();
    const db = await getDatabase();
    const [v1, v2] = await db.syncVideosFromFilesystem(entries);
    const song = await db.findOrCreateSong('Track', 'Artist');
    await Promise.all([db.setDefaultVideoForSong(song.id, v1.id), db.setDefaultVideoForSong(song.id, v2.id)]);
    const { songVideoMappings } = await db.exportData();
    expect(songVideoMappings.filter((m) => m.isDefault).length).toBe(1);
    await Promise.all([
      db.saveSettings('s', 10, { ...defaultSongSettings, speed: 2 }, 'a'),
      db.saveSettings('s', 10, { ...defaultSongSettings, speed: 4 }, 'b'),
    ]);
    expect((await db.getSongSettings('s')).length).toBe(1);
  });

  it('finds the settings in force at a song position', async () => {
    const { getDatabase } = await freshModules();
    const db = await getDatabase();
    expect(await db.getLatestSettings('s')).toEqual(defaultSongSettings);
    const at10 = await db.saveSettings('s', 10, { ...defaultSongSettings, speed: 2 }, 'verse');
    await db.saveSettings('s', 30, { ...defaultSongSettings, speed: 3 }, 'drop');
    const replaced = await db.saveSettings('s', 10, { ...defaultSongSettings, speed: 4 }, 'verse 2');
    expect(replaced.id).toBe(at10.id);
    expect((await db.getSettingsAt('s', 5))).toBeNull();
    expect((await db.getSettingsAt('s', 29))?.settings.speed).toBe(4);
    expect((await db.getSettingsAt('s', 30))?.label).toBe('drop');
    expect((await db.getSongSettings('s', { fromTimestamp: 11 })).map((r) => r.timestamp)).toEqual([30]);
    expect((await db.getLatestSettings('s')).speed).toBe(3);
  });

  it('exports and imports everything in one piece', async () => {
    const { getDatabase } = await freshModules();
    const db = await getDatabase();
    await db.syncVideosFromFilesystem(entries);
    await db.savePreset({ id: 'p1', name: 'Warm', isDefault: false, tags: ['club', 'warm'] });
    const session = await db.startSession('s1');
    await db.recordSessionSettings(session.id, 'x');
    await db.recordSessionSettings(session.id, 'x');
    const dump = await db.exportData();
    expect(dump.version).toBe('2.0.0');
    expect(dump.sessions[0].settingsUsed).toEqual(['x']);
    await db.clearAll();
    expect(await db.getVideos()).toEqual([]);
    await db.importData(JSON.parse(JSON.stringify(dump)));
    expect((await db.getVideos()).length).toBe(3);
    expect((await db.getPresets(['warm'])).map((p) => p.id)).toEqual(['p1']);
    expect(await db.getPresets(['none'])).toEqual([]);
  });
});
