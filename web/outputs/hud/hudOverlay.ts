// The texts and meters laid over the HUD picture, rebuilt at every update of the App and read
// by the frame loop when it sends.

export interface HudOverlay {
  notification: string | null;
  trackTitle: string | null;
  trackArtist: string | null;
  trackBpm: number | null;
  videoName: string | null;
  previewTheme: string | null;
  previewVideo: string | null;
  currentTheme: string | null;
  energy: number;
  bass: number;
  mid: number;
  high: number;
  nrgGain: number;
}

export const HUD_OVERLAY_KEYS: readonly (keyof HudOverlay)[] = [
  'notification',
  'trackTitle',
  'trackArtist',
  'trackBpm',
  'videoName',
  'previewTheme',
  'previewVideo',
  'currentTheme',
  'energy',
  'bass',
  'mid',
  'high',
  'nrgGain',
];

export interface HudOverlaySources {
  notice: string | null;
  track?: { title?: string | null; artist?: string | null; bpm?: number | null } | null;
  videoName: string | null;
  previewTheme: string | null;
  previewVideo: string | null;
  currentTheme: string | null;
  levels?: { energy: number; bass: number; mid: number; high: number } | null;
  nrgGain: number;
}

const text = (v: string | null | undefined) => (v ? v : null);

export function buildHudOverlay(s: HudOverlaySources): HudOverlay {
  return {
    notification: text(s.notice),
    trackTitle: text(s.track?.title),
    trackArtist: text(s.track?.artist),
    trackBpm: s.track?.bpm ? s.track.bpm : null,
    videoName: text(s.videoName),
    previewTheme: text(s.previewTheme),
    previewVideo: text(s.previewVideo),
    currentTheme: text(s.currentTheme),
    energy: s.levels?.energy ?? 0,
    bass: s.levels?.bass ?? 0,
    mid: s.levels?.mid ?? 0,
    high: s.levels?.high ?? 0,
    nrgGain: s.nrgGain,
  };
}

/** The overlay with the latest lighting levels. */
export function withHudLevels(o: HudOverlay, levels: { energy: number; bass: number; mid: number; high: number }): HudOverlay {
  return { ...o, energy: levels.energy, bass: levels.bass, mid: levels.mid, high: levels.high };
}

/** A copy with the 13 keys in their order, as the frame event carries it. */
export function copyHudOverlay(o: HudOverlay): HudOverlay {
  const out = {} as Record<keyof HudOverlay, unknown>;
  for (const k of HUD_OVERLAY_KEYS) out[k] = o[k];
  return out as unknown as HudOverlay;
}

/** A level as the meters show it: clamped to 0..100, a missing one counting 0. */
export function meterValue(level: unknown): number {
  const v = typeof level === 'number' && Number.isFinite(level) ? level : 0;
  return Math.min(100, Math.max(0, v));
}

/** The four level meters, in their order on screen. */
export const HUD_METERS = [
  { key: 'energy', label: 'NRG', color: '#00ff00' },
  { key: 'bass', label: 'LOW', color: '#ff4444' },
  { key: 'mid', label: 'MID', color: '#ffff00' },
  { key: 'high', label: 'HI', color: '#00ffff' },
] as const;
