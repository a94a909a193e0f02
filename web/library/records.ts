// Row shapes of the front end's IndexedDB database. Times are milliseconds since the epoch.

export interface SongRecord {
  id: string;
  title: string;
  artist: string;
  album?: string;
  genre?: string;
  source?: string;
  defaultVideoId?: string;
  bpm?: number;
  duration?: number;
  createdAt: number;
  updatedAt: number;
  [extra: string]: unknown;
}

export interface SongSettings {
  themeId: string;
  bassMultiplier: number;
  midMultiplier: number;
  highMultiplier: number;
  smoothing: number;
  intensity: number;
  speed: number;
  scale: number;
  rotation: number;
  primaryColor: string;
  secondaryColor: string;
  backgroundColor: string;
  bloom: number;
  blur: number;
  chromatic: number;
}

export const defaultSongSettings: SongSettings = {
  themeId: 'default',
  bassMultiplier: 1,
  midMultiplier: 1,
  highMultiplier: 1,
  smoothing: 0.8,
  intensity: 1,
  speed: 1,
  scale: 1,
  rotation: 0,
  primaryColor: '#00ffff',
  secondaryColor: '#ff00ff',
  backgroundColor: '#000000',
  bloom: 0.5,
  blur: 0,
  chromatic: 0,
};

export interface SongSettingsRecord {
  id: string;
  songId: string;
  /** Position in the song. */
  timestamp: number;
  settings: SongSettings;
  label: string;
  createdAt: number;
  updatedAt: number;
}

export interface PresetRecord {
  id: string;
  name: string;
  isDefault: boolean;
  tags?: string[];
  createdAt: number;
  updatedAt: number;
  [extra: string]: unknown;
}

export interface AppSettingsRecord {
  id: 'app';
  ndiEnabled: boolean;
  ndiName: string;
  ndiWidth: number;
  ndiHeight: number;
  ndiFrameRate: number;
  audioSensitivity: number;
  defaultTheme: string;
  showUI: boolean;
  autoDetectBpm: boolean;
  syncToPhase: boolean;
  /** The persisted visual settings. */
  visualizerParams: Record<string, unknown>;
  updatedAt: number;
}

const moduleLoadedAt = Date.now();

export const defaultAppSettings: AppSettingsRecord = {
  id: 'app',
  ndiEnabled: false,
  ndiName: 'Tavrilume-SIVRA',
  ndiWidth: 1920,
  ndiHeight: 1080,
  ndiFrameRate: 30,
  audioSensitivity: 1,
  defaultTheme: 'default',
  showUI: true,
  autoDetectBpm: true,
  syncToPhase: true,
  visualizerParams: {},
  updatedAt: moduleLoadedAt,
};

export interface PlaySessionRecord {
  id: string;
  songId: string;
  startedAt: number;
  endedAt?: number;
  /** Ids of song settings rows used, without repeats. */
  settingsUsed: string[];
}

export interface VideoRecord {
  id: string;
  filename: string;
  /** First path segment; empty for videos at the library root. */
  folder: string;
  displayName: string;
  /** Relative to the library root. */
  path: string;
  tags: string[];
  source: string;
  tavrilId?: string;
  createdAt: number;
  updatedAt: number;
}

export interface SongVideoMappingRecord {
  id: string;
  songId: string;
  videoId: string;
  isDefault: boolean;
  addedAt: number;
}

/** One library file as the video library hands it over. */
export interface VideoEntry {
  filename: string;
  folder: string;
  path: string;
}

export interface ExportedData {
  songs: SongRecord[];
  settings: SongSettingsRecord[];
  presets: PresetRecord[];
  appSettings?: AppSettingsRecord;
  sessions: PlaySessionRecord[];
  videos?: VideoRecord[];
  songVideoMappings?: SongVideoMappingRecord[];
  exportedAt?: number;
  version?: string;
}
