import type { DeckStatus } from './deckTypes';
import { realTimers, type Timers } from '../timers';

export const KEY_CHANGE_DELAY_MS = 150;
export const POSITION_ONLY_DELAY_MS = 1000;

// A change of any of these reaches the readers quickly; position fields alone wait.
const KEY_FIELDS = ['trackLoaded', 'trackPlaying', 'trackPaused', 'looping', 'title', 'artist', 'bpm', 'isMaster', 'isOnAir'] as const;

function keyFieldsDiffer(a: DeckStatus, b: DeckStatus): boolean {
  return KEY_FIELDS.some((k) => !Object.is(a[k], b[k]));
}

/**
 * Collects deck statuses and hands them to the readers in batches: 150 ms after a change of
 * play state, track, tempo or master, otherwise after 1000 ms, so positions that tick
 * several times a second cost at most one update a second. All decks waiting go out together.
 */
export class DeckStatusBatcher {
  private readonly pending = new Map<number, DeckStatus>();
  private readonly lastPublished = new Map<number, DeckStatus>();
  private timer: unknown = null;
  private dueAt = 0;

  constructor(
    private readonly publish: (statuses: DeckStatus[]) => void,
    private readonly timers: Timers = realTimers,
  ) {}

  receive(status: DeckStatus): void {
    this.pending.set(status.deck, status);
    const last = this.lastPublished.get(status.deck);
    const delay = !last || keyFieldsDiffer(status, last) ? KEY_CHANGE_DELAY_MS : POSITION_ONLY_DELAY_MS;
    const due = this.timers.now() + delay;
    if (this.timer !== null) {
      // A key change must not sit behind a slow wait that is already running.
      if (due >= this.dueAt) return;
      this.timers.clearTimeout(this.timer);
    }
    this.dueAt = due;
    this.timer = this.timers.setTimeout(() => this.flush(), delay);
  }

  /** Forgets everything waiting and everything published (the connection is gone). */
  clear(): void {
    if (this.timer !== null) this.timers.clearTimeout(this.timer);
    this.timer = null;
    this.pending.clear();
    this.lastPublished.clear();
  }

  private flush(): void {
    this.timer = null;
    if (this.pending.size === 0) return;
    const batch = [...this.pending.values()];
    this.pending.clear();
    for (const s of batch) this.lastPublished.set(s.deck, s);
    this.publish(batch);
  }
}
