// What the deck bridge reports, as the front end reads it.

export interface DeckStatus {
  deck: number;
  trackLoaded: boolean;
  trackPlaying: boolean;
  trackPaused: boolean;
  looping: boolean;
  title: string | null;
  artist: string | null;
  bpm: number | null;
  isMaster: boolean;
  isOnAir: boolean;
  beatInMeasure: number | null;
  duration: number | null;
  trackTime: number | null;
  /**
   * When the status's position was current, on the page's monotonic clock (ms): its arrival,
   * moved earlier once a later status of the same play shows that it waited for the page's
   * thread. Positions are extrapolated from it.
   */
  receivedAt?: number;
}

/** A new track on the master deck; `timestamp` is added on receipt so a repeat is a new value. */
export interface MasterTrack {
  title: string;
  artist: string | null;
  bpm: number | null;
  duration: number | null;
  deck: number;
  timestamp: number;
}

export type DeckMap = ReadonlyMap<number, DeckStatus>;

/** The tempo the scenes fall back to without a usable master tempo. */
export const FALLBACK_TEMPO_BPM = 120;

/** A deck's tempo, or null when it has none that a beat clock can use (missing, zero, negative, not a number). */
export function deckTempo(status: Pick<DeckStatus, 'bpm'> | null | undefined): number | null {
  const bpm = status?.bpm;
  return typeof bpm === 'number' && Number.isFinite(bpm) && bpm > 0 ? bpm : null;
}
