import Dexie, { type Table } from 'dexie';
import { generateId, songIdFor, videoDisplayName, videoIdForPath } from './ids';
import {
  defaultAppSettings,
  defaultSongSettings,
  type AppSettingsRecord,
  type ExportedData,
  type PlaySessionRecord,
  type PresetRecord,
  type SongRecord,
  type SongSettings,
  type SongSettingsRecord,
  type SongVideoMappingRecord,
  type VideoEntry,
  type VideoRecord,
} from './records';

export const DATABASE_NAME = 'tavrilume';

class TavrilumeDexie extends Dexie {
  songs!: Table<SongRecord, string>;
  songSettings!: Table<SongSettingsRecord, string>;
  presets!: Table<PresetRecord, string>;
  appSettings!: Table<AppSettingsRecord, string>;
  playSessions!: Table<PlaySessionRecord, string>;
  videos!: Table<VideoRecord, string>;
  songVideoMappings!: Table<SongVideoMappingRecord, string>;

  constructor() {
    // The factory is read at construction so that a page (or a test) that swaps it is honoured.
    super(DATABASE_NAME, { indexedDB: globalThis.indexedDB, IDBKeyRange: globalThis.IDBKeyRange });
    this.version(1).stores({
      songs: 'id, title, artist, album, genre, source, createdAt, updatedAt',
      songSettings: 'id, songId, timestamp, label, createdAt, [songId+timestamp]',
      presets: 'id, name, isDefault, createdAt, *tags',
      appSettings: 'id',
      playSessions: 'id, songId, startedAt, endedAt',
    });
    this.version(2).stores({
      songs: 'id, title, artist, album, genre, source, defaultVideoId, createdAt, updatedAt',
      videos: 'id, filename, folder, displayName, path, source, tavrilId, createdAt, updatedAt, *tags',
      songVideoMappings: 'id, songId, videoId, isDefault, addedAt, [songId+videoId]',
    });
  }
}

export type OrderDirection = 'asc' | 'desc';

export interface SongQuery {
  artist?: string;
  genre?: string;
  source?: string;
  search?: string;
  orderBy?: string;
  orderDir?: OrderDirection;
  offset?: number;
  limit?: number;
}

export interface VideoQuery {
  folder?: string;
  source?: string;
  tags?: string[];
  search?: string;
  orderBy?: string;
  orderDir?: OrderDirection;
  offset?: number;
  limit?: number;
}

export interface SongSettingsQuery {
  fromTimestamp?: number;
  toTimestamp?: number;
  offset?: number;
  limit?: number;
}

function compareValues(a: unknown, b: unknown): number {
  if (typeof a === 'string' && typeof b === 'string') return a < b ? -1 : a > b ? 1 : 0;
  if (typeof a === 'number' && typeof b === 'number') return a - b;
  const sa = String(a);
  const sb = String(b);
  return sa < sb ? -1 : sa > sb ? 1 : 0;
}

/** Stable sort on one field; rows lacking the field go last in either direction. */
export function sortRecords<T extends object>(rows: T[], field: string, dir: OrderDirection): T[] {
  const sign = dir === 'desc' ? -1 : 1;
  return [...rows].sort((x, y) => {
    const a = (x as Record<string, unknown>)[field];
    const b = (y as Record<string, unknown>)[field];
    const aMissing = a === undefined || a === null;
    const bMissing = b === undefined || b === null;
    if (aMissing || bMissing) return aMissing === bMissing ? 0 : aMissing ? 1 : -1;
    return sign * compareValues(a, b);
  });
}

function page<T>(rows: T[], offset?: number, limit?: number): T[] {
  const start = offset ?? 0;
  return limit === undefined ? rows.slice(start) : rows.slice(start, start + limit);
}

function includesFolded(text: unknown, needle: string): boolean {
  return typeof text === 'string' && text.toLowerCase().includes(needle);
}

/** The page's store of songs, settings, presets, sessions and library videos. */
export class WebDatabase {
  private readonly db = new TavrilumeDexie();
  private ready = false;

  async init(): Promise<void> {
    await this.db.open();
    this.ready = true;
    const existing = await this.db.appSettings.get('app');
    if (!existing) await this.db.appSettings.put({ ...defaultAppSettings, visualizerParams: {} });
  }

  isReady(): boolean {
    return this.ready;
  }

  close(): void {
    this.db.close();
    this.ready = false;
  }

  getBackend(): 'indexeddb' {
    return 'indexeddb';
  }

  // ---- application settings ----

  async getAppSettings(): Promise<AppSettingsRecord> {
    const row = await this.db.appSettings.get('app');
    return row ?? { ...defaultAppSettings, visualizerParams: {} };
  }

  // Read and write in one transaction: two overlapping updates must not each write back the
  // row as it was before the other, losing the other's fields.
  async updateAppSettings(partial: Partial<AppSettingsRecord>): Promise<AppSettingsRecord> {
    return this.db.transaction('rw', this.db.appSettings, async () => {
      const current = await this.getAppSettings();
      const row: AppSettingsRecord = { ...current, ...partial, id: 'app', updatedAt: Date.now() };
      await this.db.appSettings.put(row);
      return row;
    });
  }

  // ---- songs ----

  async getSong(id: string): Promise<SongRecord | null> {
    return (await this.db.songs.get(id)) ?? null;
  }

  async getSongs(options: SongQuery = {}): Promise<SongRecord[]> {
    let rows: SongRecord[];
    if (options.artist !== undefined) rows = await this.db.songs.where('artist').equals(options.artist).toArray();
    else if (options.genre !== undefined) rows = await this.db.songs.where('genre').equals(options.genre).toArray();
    else if (options.source !== undefined) rows = await this.db.songs.where('source').equals(options.source).toArray();
    else rows = await this.db.songs.toArray();
    if (options.search) {
      const needle = options.search.toLowerCase();
      rows = rows.filter(
        (s) => includesFolded(s.title, needle) || includesFolded(s.artist, needle) || includesFolded(s.album, needle),
      );
    }
    rows = sortRecords(rows, options.orderBy ?? 'updatedAt', options.orderDir ?? 'desc');
    return page(rows, options.offset, options.limit);
  }

  async saveSong(song: Partial<SongRecord> & { id: string }): Promise<SongRecord> {
    const existing = await this.db.songs.get(song.id);
    const now = Date.now();
    const row = { ...song, createdAt: existing?.createdAt ?? now, updatedAt: now } as SongRecord;
    await this.db.songs.put(row);
    return row;
  }

  async deleteSong(id: string): Promise<void> {
    await this.db.transaction('rw', this.db.songs, this.db.songSettings, async () => {
      await this.db.songSettings.where('songId').equals(id).delete();
      await this.db.songs.delete(id);
    });
  }

  async findOrCreateSong(title: string, artist: string, extra?: Partial<SongRecord>): Promise<SongRecord> {
    const id = songIdFor(title, artist);
    const found = await this.db.songs.get(id);
    const now = Date.now();
    if (found) {
      if (!extra) return found;
      const row: SongRecord = { ...found, ...extra, updatedAt: now };
      for (const [key, value] of Object.entries(extra)) if (value === undefined) delete row[key];
      await this.db.songs.put(row);
      return row;
    }
    const row = { ...extra, id, title, artist, createdAt: now, updatedAt: now } as SongRecord;
    await this.db.songs.put(row);
    return row;
  }

  // ---- song settings ----

  private settingsRange(songId: string, from: number, to: number) {
    return this.db.songSettings.where('[songId+timestamp]').between([songId, from], [songId, to], true, true);
  }

  async getSettingsAt(songId: string, time: number): Promise<SongSettingsRecord | null> {
    if (!(time >= 0)) return null;
    return (await this.settingsRange(songId, 0, time).last()) ?? null;
  }

  async getSongSettings(songId: string, options: SongSettingsQuery = {}): Promise<SongSettingsRecord[]> {
    const rows = await this.settingsRange(
      songId,
      options.fromTimestamp ?? -Infinity,
      options.toTimestamp ?? Infinity,
    ).toArray();
    return page(rows, options.offset, options.limit);
  }

  async saveSettings(
    songId: string,
    timestamp: number,
    settings: SongSettings,
    label: string,
  ): Promise<SongSettingsRecord> {
    // One transaction, so that two saves at the same position cannot both find none and
    // leave two rows there.
    return this.db.transaction('rw', this.db.songSettings, async () => {
      const existing = await this.db.songSettings.where('[songId+timestamp]').equals([songId, timestamp]).first();
      const now = Date.now();
      const row: SongSettingsRecord = {
        id: existing?.id ?? generateId(),
        songId,
        timestamp,
        settings,
        label,
        createdAt: existing?.createdAt ?? now,
        updatedAt: now,
      };
      await this.db.songSettings.put(row);
      return row;
    });
  }

  async deleteSettings(id: string): Promise<void> {
    await this.db.songSettings.delete(id);
  }

  async clearSongSettings(songId: string): Promise<void> {
    await this.db.songSettings.where('songId').equals(songId).delete();
  }

  async getLatestSettings(songId: string): Promise<SongSettings> {
    const latest = await this.settingsRange(songId, -Infinity, Infinity).last();
    return latest ? latest.settings : { ...defaultSongSettings };
  }

  // ---- presets ----

  async getPreset(id: string): Promise<PresetRecord | null> {
    return (await this.db.presets.get(id)) ?? null;
  }

  async getPresets(tags?: string[]): Promise<PresetRecord[]> {
    if (tags && tags.length > 0) return this.db.presets.where('tags').anyOf(tags).distinct().toArray();
    return this.db.presets.toArray();
  }

  async savePreset(preset: Partial<PresetRecord> & { id: string }): Promise<PresetRecord> {
    const existing = await this.db.presets.get(preset.id);
    const now = Date.now();
    const row = { ...preset, createdAt: existing?.createdAt ?? now, updatedAt: now } as PresetRecord;
    await this.db.presets.put(row);
    return row;
  }

  async deletePreset(id: string): Promise<void> {
    await this.db.presets.delete(id);
  }

  // ---- play sessions ----

  async startSession(songId: string): Promise<PlaySessionRecord> {
    const row: PlaySessionRecord = { id: generateId(), songId, startedAt: Date.now(), settingsUsed: [] };
    await this.db.playSessions.put(row);
    return row;
  }

  async endSession(id: string): Promise<void> {
    const session = await this.db.playSessions.get(id);
    if (session) await this.db.playSessions.put({ ...session, endedAt: Date.now() });
  }

  async recordSessionSettings(sessionId: string, settingsId: string): Promise<void> {
    await this.db.transaction('rw', this.db.playSessions, async () => {
      const session = await this.db.playSessions.get(sessionId);
      if (!session || session.settingsUsed.includes(settingsId)) return;
      await this.db.playSessions.put({ ...session, settingsUsed: [...session.settingsUsed, settingsId] });
    });
  }

  async getRecentSessions(limit = 10): Promise<PlaySessionRecord[]> {
    return this.db.playSessions.orderBy('startedAt').reverse().limit(limit).toArray();
  }

  // ---- videos ----

  async getVideo(id: string): Promise<VideoRecord | null> {
    return (await this.db.videos.get(id)) ?? null;
  }

  async getVideos(options: VideoQuery = {}): Promise<VideoRecord[]> {
    let rows =
      options.folder !== undefined
        ? await this.db.videos.where('folder').equals(options.folder).toArray()
        : await this.db.videos.toArray();
    if (options.source !== undefined) rows = rows.filter((v) => v.source === options.source);
    if (options.tags && options.tags.length > 0) {
      const wanted = options.tags;
      rows = rows.filter((v) => (v.tags ?? []).some((t) => wanted.includes(t)));
    }
    if (options.search) {
      const needle = options.search.toLowerCase();
      rows = rows.filter((v) => includesFolded(v.displayName, needle));
    }
    rows = sortRecords(rows, options.orderBy ?? 'displayName', options.orderDir ?? 'asc');
    return page(rows, options.offset, options.limit);
  }

  async getVideoFolders(): Promise<string[]> {
    const folders = new Set((await this.db.videos.toArray()).map((v) => v.folder));
    return [...folders].sort();
  }

  async saveVideo(video: Partial<VideoRecord> & { id: string }): Promise<VideoRecord> {
    const existing = await this.db.videos.get(video.id);
    const now = Date.now();
    const row = { ...video, createdAt: existing?.createdAt ?? now, updatedAt: now } as VideoRecord;
    await this.db.videos.put(row);
    return row;
  }

  async deleteVideo(id: string): Promise<void> {
    await this.db.transaction('rw', this.db.videos, this.db.songVideoMappings, async () => {
      await this.db.songVideoMappings.where('videoId').equals(id).delete();
      await this.db.videos.delete(id);
    });
  }

  async findVideoByPath(path: string): Promise<VideoRecord | null> {
    return (await this.db.videos.where('path').equals(path).first()) ?? null;
  }

  /** Stores the record of one library file; `now` is shared by the rows of one sync. */
  async storeVideoEntry(entry: VideoEntry, now = Date.now()): Promise<VideoRecord> {
    const id = videoIdForPath(entry.path);
    const existing = await this.db.videos.get(id);
    const row: VideoRecord = {
      id,
      filename: entry.filename,
      folder: entry.folder,
      displayName: videoDisplayName(entry.filename),
      path: entry.path,
      tags: entry.folder !== '' ? [entry.folder, 'seasonal'] : [],
      source: 'local',
      createdAt: existing?.createdAt ?? now,
      updatedAt: now,
    };
    await this.db.videos.put(row);
    return row;
  }

  /** Makes the local videos match the library's files; mappings of removed videos go too. */
  async syncVideosFromFilesystem(entries: VideoEntry[]): Promise<VideoRecord[]> {
    const now = Date.now();
    const wanted = new Set(entries.map((e) => e.path));
    const stale = await this.db.videos.where('source').equals('local').filter((v) => !wanted.has(v.path)).toArray();
    for (const video of stale) await this.deleteVideo(video.id);
    const stored: VideoRecord[] = [];
    for (const entry of entries) stored.push(await this.storeVideoEntry(entry, now));
    return stored;
  }

  // ---- song and video links ----

  private async mappingsOfSong(songId: string): Promise<SongVideoMappingRecord[]> {
    return this.db.songVideoMappings.where('songId').equals(songId).toArray();
  }

  // One transaction: overlapping default choices must not each clear the other's old default
  // before either is written, leaving two defaults.
  linkVideoToSong(songId: string, videoId: string, isDefault = false): Promise<SongVideoMappingRecord> {
    return this.db.transaction('rw', this.db.songVideoMappings, this.db.songs, () =>
      this.linkInTransaction(songId, videoId, isDefault),
    );
  }

  private async linkInTransaction(songId: string, videoId: string, isDefault: boolean): Promise<SongVideoMappingRecord> {
    const now = Date.now();
    const existing = await this.db.songVideoMappings.where('[songId+videoId]').equals([songId, videoId]).first();
    if (isDefault) {
      for (const other of await this.mappingsOfSong(songId)) {
        if (other.isDefault && other.videoId !== videoId) await this.db.songVideoMappings.put({ ...other, isDefault: false });
      }
      const song = await this.db.songs.get(songId);
      if (song) await this.db.songs.put({ ...song, defaultVideoId: videoId, updatedAt: now });
    }
    if (existing) {
      if (existing.isDefault === isDefault) return existing;
      const changed = { ...existing, isDefault };
      await this.db.songVideoMappings.put(changed);
      return changed;
    }
    const row: SongVideoMappingRecord = { id: `${songId}_${videoId}`, songId, videoId, isDefault, addedAt: now };
    await this.db.songVideoMappings.put(row);
    return row;
  }

  async unlinkVideoFromSong(songId: string, videoId: string): Promise<void> {
    await this.db.songVideoMappings.where('[songId+videoId]').equals([songId, videoId]).delete();
    const song = await this.db.songs.get(songId);
    if (song && song.defaultVideoId === videoId) {
      const row: SongRecord = { ...song, updatedAt: Date.now() };
      delete row.defaultVideoId;
      await this.db.songs.put(row);
    }
  }

  async getVideosForSong(songId: string): Promise<VideoRecord[]> {
    const ids = (await this.mappingsOfSong(songId)).map((m) => m.videoId);
    return (await this.db.videos.bulkGet(ids)).filter((v): v is VideoRecord => v !== undefined);
  }

  async getSongsForVideo(videoId: string): Promise<SongRecord[]> {
    const ids = (await this.db.songVideoMappings.where('videoId').equals(videoId).toArray()).map((m) => m.songId);
    return (await this.db.songs.bulkGet(ids)).filter((s): s is SongRecord => s !== undefined);
  }

  async getDefaultVideoForSong(songId: string): Promise<VideoRecord | null> {
    const song = await this.db.songs.get(songId);
    if (song?.defaultVideoId) {
      const video = await this.db.videos.get(song.defaultVideoId);
      if (video) return video;
    }
    const mapping = (await this.mappingsOfSong(songId)).find((m) => m.isDefault);
    if (!mapping) return null;
    return (await this.db.videos.get(mapping.videoId)) ?? null;
  }

  async setDefaultVideoForSong(songId: string, videoId: string): Promise<void> {
    await this.linkVideoToSong(songId, videoId, true);
  }

  // ---- whole-store operations ----

  private get allTables() {
    const d = this.db;
    return [d.songs, d.songSettings, d.presets, d.appSettings, d.playSessions, d.videos, d.songVideoMappings];
  }

  async exportData(): Promise<Required<ExportedData>> {
    return {
      songs: await this.db.songs.toArray(),
      settings: await this.db.songSettings.toArray(),
      presets: await this.db.presets.toArray(),
      appSettings: await this.getAppSettings(),
      sessions: await this.db.playSessions.toArray(),
      videos: await this.db.videos.toArray(),
      songVideoMappings: await this.db.songVideoMappings.toArray(),
      exportedAt: Date.now(),
      version: '2.0.0',
    };
  }

  private async clearInTransaction(): Promise<void> {
    for (const table of this.allTables) await table.clear();
    await this.db.appSettings.put({ ...defaultAppSettings, visualizerParams: {} });
  }

  async importData(data: ExportedData): Promise<void> {
    await this.db.transaction('rw', this.allTables, async () => {
      await this.clearInTransaction();
      if (data.songs?.length) await this.db.songs.bulkPut(data.songs);
      if (data.settings?.length) await this.db.songSettings.bulkPut(data.settings);
      if (data.presets?.length) await this.db.presets.bulkPut(data.presets);
      if (data.sessions?.length) await this.db.playSessions.bulkPut(data.sessions);
      if (data.videos?.length) await this.db.videos.bulkPut(data.videos);
      if (data.songVideoMappings?.length) await this.db.songVideoMappings.bulkPut(data.songVideoMappings);
      if (data.appSettings) await this.db.appSettings.put({ ...data.appSettings, id: 'app' });
    });
  }

  async clearAll(): Promise<void> {
    await this.db.transaction('rw', this.allTables, () => this.clearInTransaction());
  }
}
