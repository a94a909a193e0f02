import type { DeckStatus, MasterTrack } from '../decks/deckTypes';
import { realTimers, type Timers } from '../timers';

export type AnnouncementPhase = 'hidden' | 'center' | 'moving' | 'corner' | 'fading';

export interface AnnouncementRecord {
  deck: number;
  title: string;
  artist: string | null;
  bpm: number | null;
  timestamp: number;
}

export interface AnnouncementState {
  phase: AnnouncementPhase;
  record: AnnouncementRecord | null;
  /** Where a fade started: a withdrawn announcement fades from the centre if it was there. */
  fadeFrom: 'center' | 'corner';
}

export const CENTER_MS = 3000;
export const MOVE_MS = 800;
export const FADE_MS = 500;

/**
 * When a new track is shown where: centred for 3 s, then moving to the corner (0.8 s), where
 * it stays while a master deck plays, fading when none does. Without an announcement the
 * playing master deck is shown in the corner directly and followed from track to track.
 */
export class AnnouncementMachine {
  private state: AnnouncementState = { phase: 'hidden', record: null, fadeFrom: 'corner' };
  private reachedCorner = false;
  private autoShown = false;
  private announcement: MasterTrack | null = null;
  private master: DeckStatus | null = null;
  private timer: unknown = null;
  private readonly listeners = new Set<() => void>();

  constructor(
    private readonly timers: Timers = realTimers,
    private readonly wallClock: () => number = () => Date.now(),
  ) {}

  getState = (): AnnouncementState => this.state;
  subscribe = (l: () => void): (() => void) => {
    this.listeners.add(l);
    return () => this.listeners.delete(l);
  };

  /** The latest "newMasterTrack" value; every new value restarts from the centre. */
  announce(track: MasterTrack | null): void {
    if (track === this.announcement) return;
    const withdrawn = track === null && this.announcement !== null;
    this.announcement = track;
    this.cancelStep();
    if (track) {
      // An announcement is the authority on what plays: no earlier auto-shown deck overrides it.
      this.autoShown = false;
      this.reachedCorner = false;
      this.set({ phase: 'center', record: recordOf(track, track.timestamp), fadeFrom: 'corner' });
      this.step(CENTER_MS, () => {
        this.set({ phase: 'moving' });
        this.step(MOVE_MS, () => {
          this.reachedCorner = true;
          this.set({ phase: 'corner' });
        });
      });
    } else if (withdrawn && (this.state.phase === 'center' || this.state.phase === 'moving')) {
      // Withdrawn before it settled: it counts as placed, so it settles in the corner while a
      // deck still plays and otherwise fades from where it is.
      this.reachedCorner = true;
      this.autoShown = false;
      if (this.master) this.set({ phase: 'corner' });
      else return this.fade(this.state.phase === 'center' ? 'center' : 'corner');
    }
    this.apply();
  }

  /** The announcement's master deck (`useMasterDeck`), or null. */
  setMasterDeck(deck: DeckStatus | null): void {
    if (deck === this.master) return;
    this.master = deck;
    this.apply();
  }

  dispose(): void {
    this.cancelStep();
    this.listeners.clear();
  }

  private apply(): void {
    const { phase, record } = this.state;
    const m = this.master;
    if (this.announcement === null && record && this.reachedCorner && !m && phase !== 'fading' && phase !== 'hidden') {
      this.fade('corner');
      return;
    }
    if (phase === 'hidden' && this.announcement === null && m?.title && !this.autoShown) {
      this.autoShown = true;
      this.reachedCorner = true;
      this.set({ phase: 'corner', record: recordOf(m, this.wallClock()), fadeFrom: 'corner' });
      return;
    }
    if (this.autoShown && m?.title && record && (m.title !== record.title || (m.artist ?? null) !== record.artist)) {
      this.set({ record: recordOf(m, this.wallClock()) });
    }
  }

  private fade(from: 'center' | 'corner'): void {
    this.cancelStep();
    this.autoShown = false;
    this.set({ phase: 'fading', fadeFrom: from });
    this.step(FADE_MS, () => {
      this.reachedCorner = false;
      this.set({ phase: 'hidden', record: null, fadeFrom: 'corner' });
      this.apply();
    });
  }

  private step(ms: number, then: () => void): void {
    this.timer = this.timers.setTimeout(() => {
      this.timer = null;
      then();
    }, ms);
  }

  private cancelStep(): void {
    if (this.timer !== null) this.timers.clearTimeout(this.timer);
    this.timer = null;
  }

  private set(change: Partial<AnnouncementState>): void {
    this.state = { ...this.state, ...change };
    for (const l of this.listeners) l();
  }
}

function recordOf(s: { deck: number; title: string | null; artist: string | null; bpm: number | null }, timestamp: number): AnnouncementRecord {
  return { deck: s.deck, title: s.title ?? '', artist: s.artist || null, bpm: s.bpm, timestamp };
}
