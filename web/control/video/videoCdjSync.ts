import type { DeckStatus } from '../decks/deckTypes';

// Keeps a playing video on the master deck's position: inside 2 s of drift it leaves the
// video alone; beyond that it speeds the video up (to +50 %) or slows it (to -30 %) through
// a 0.1 smoothing per step until the drift is under 0.5 s; beyond 5 s it seeks. The deck's
// position is carried forward from its arrival while the deck plays, so a seek lands where
// the deck is now rather than where it was when last published.

export const SYNC_STEP_MS = 250;
const SEEK_DRIFT_S = 5;
const START_DRIFT_S = 2;
const SETTLED_DRIFT_S = 0.5;
const END_MARGIN_S = 0.1;
const RATE_MIN = 0.7;
const RATE_MAX = 1.5;
const SMOOTHING = 0.1;
const RATE_TOLERANCE = 0.01;

/** What the sync needs of a video source: a media element or the WebCodecs player's canvas. */
export interface SyncableVideo {
  readonly readyState: number;
  readonly ended?: boolean;
  readonly duration: number;
  currentTime: number;
  readonly paused: boolean;
  /** Absent on a player that cannot change speed; the sync then only seeks. */
  playbackRate?: number;
}

export interface SyncStatus {
  isEnabled: boolean;
  isSyncing: boolean;
  drift: number;
  playbackRate: number;
}

export interface SyncState {
  lastStepAt: number;
  rate: number;
  syncing: boolean;
  drift: number;
  /** The record handed back; refilled at every call, since the scenes call once a frame. */
  out: SyncStatus;
}

export const initialSyncState = (): SyncState => ({
  lastStepAt: 0,
  rate: 1,
  syncing: false,
  drift: 0,
  out: { isEnabled: false, isSyncing: false, drift: 0, playbackRate: 1 },
});

export function resetSyncState(s: SyncState): void {
  s.lastStepAt = 0;
  s.rate = 1;
  s.syncing = false;
  s.drift = 0;
}

function report(s: SyncState, isEnabled: boolean, isSyncing: boolean, drift: number, playbackRate: number): SyncStatus {
  const o = s.out;
  o.isEnabled = isEnabled;
  o.isSyncing = isSyncing;
  o.drift = drift;
  o.playbackRate = playbackRate;
  return o;
}

const status = (s: SyncState, isEnabled: boolean): SyncStatus => report(s, isEnabled, s.syncing, s.drift, s.rate);

/** One servo step at time `now` (ms); steps closer than 250 ms to the last are skipped. */
export function syncStep(s: SyncState, video: SyncableVideo | null, master: DeckStatus | null, now: number): SyncStatus {
  if (now - s.lastStepAt < SYNC_STEP_MS) return status(s, master !== null);
  s.lastStepAt = now;
  if (!video || video.readyState < 2) return status(s, master !== null);

  const duration = Number.isFinite(video.duration) ? video.duration : 0;
  const ended = video.ended === true || (duration > 0 && video.currentTime >= duration - END_MARGIN_S);
  if (video.paused && !ended) return status(s, master !== null);

  if (!master || master.trackTime === null) {
    if (s.rate !== 1) {
      s.rate = 1;
      video.playbackRate = 1;
    }
    s.syncing = false;
    return report(s, false, false, s.drift, 1);
  }

  // A position is published up to a second after it was read; a playing deck has moved on since.
  const moving = master.trackPlaying && !master.trackPaused;
  const age = moving && master.receivedAt !== undefined ? Math.max(0, now - master.receivedAt) / 1000 : 0;
  const T = master.trackTime + age;
  const C = video.currentTime;
  if (!(duration > 0) || typeof T !== 'number' || !Number.isFinite(T)) return status(s, true);

  const target = T % duration;
  let drift = target - C;
  if (drift > duration / 2) drift -= duration;
  else if (drift < -duration / 2) drift += duration;
  s.drift = drift;
  const m = Math.abs(drift);

  if (m > SEEK_DRIFT_S || ended) {
    video.currentTime = target;
    s.rate = 1;
    video.playbackRate = 1;
    s.syncing = false;
    return report(s, true, false, 0, 1);
  }

  const behind = drift > 0;
  let aim = 1;
  if (m > START_DRIFT_S) {
    s.syncing = true;
    aim = behind ? 1 + Math.min((m - START_DRIFT_S) / 5, 0.5) : 1 - Math.min((m - START_DRIFT_S) / 5, 0.3);
  } else if (m < SETTLED_DRIFT_S && s.syncing) {
    s.syncing = false;
    aim = 1;
  } else if (s.syncing) {
    aim = behind ? 1 + Math.min(m / 3, 0.5) : 1 - Math.min(m / 3, 0.3);
  }
  aim = Math.min(RATE_MAX, Math.max(RATE_MIN, aim));
  s.rate += SMOOTHING * (aim - s.rate);
  if (Math.abs((video.playbackRate ?? 1) - s.rate) > RATE_TOLERANCE) video.playbackRate = s.rate;
  return report(s, true, s.syncing, drift, s.rate);
}
