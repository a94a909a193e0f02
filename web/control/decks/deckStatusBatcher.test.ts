import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deckStatus } from '../../testing/deckStatusFixture';
import { DeckStatusBatcher } from './deckStatusBatcher';
import type { DeckStatus } from './deckTypes';
import { realTimers } from '../timers';

let published: { at: number; batch: DeckStatus[] }[];
let batcher: DeckStatusBatcher;
const timers = { ...realTimers, now: () => Date.now() };

beforeEach(() => {
  vi.useFakeTimers({ now: 0 });
  published = [];
  batcher = new DeckStatusBatcher((batch) => published.push({ at: Date.now(), batch }), timers);
});
afterEach(() => vi.useRealTimers());

describe('deck status batching', () => {
  it('publishes a first status after 150 ms', () => {
    batcher.receive(deckStatus(2, { trackPlaying: true }));
    vi.advanceTimersByTime(149);
    expect(published).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(published).toHaveLength(1);
    expect(published[0].batch[0].trackPlaying).toBe(true);
  });

  it('gathers position-only changes into one publication a second after the first, carrying the last', () => {
    batcher.receive(deckStatus(2));
    vi.advanceTimersByTime(150);
    published = [];
    for (let i = 1; i <= 10; i++) {
      batcher.receive(deckStatus(2, { trackTime: i, beatInMeasure: (i % 4) + 1 }));
      vi.advanceTimersByTime(90);
    }
    vi.advanceTimersByTime(1000);
    expect(published).toHaveLength(1);
    expect(published[0].at).toBe(150 + 1000);
    expect(published[0].batch).toEqual([deckStatus(2, { trackTime: 10, beatInMeasure: 3 })]);
  });

  it('publishes decks that arrive within one wait together', () => {
    batcher.receive(deckStatus(2));
    batcher.receive(deckStatus(3));
    vi.advanceTimersByTime(150);
    expect(published).toHaveLength(1);
    expect(published[0].batch.map((s) => s.deck)).toEqual([2, 3]);
  });

  it('lets a key change inside a running one-second wait out within 150 ms', () => {
    batcher.receive(deckStatus(2));
    vi.advanceTimersByTime(150);
    batcher.receive(deckStatus(2, { trackTime: 1 })); // starts the 1000 ms wait
    vi.advanceTimersByTime(300);
    batcher.receive(deckStatus(2, { trackTime: 1.3, trackPlaying: true }));
    vi.advanceTimersByTime(150);
    expect(published).toHaveLength(2);
    expect(published[1]).toEqual({ at: 600, batch: [deckStatus(2, { trackTime: 1.3, trackPlaying: true })] });
    vi.advanceTimersByTime(2000);
    expect(published).toHaveLength(2); // the cancelled slow wait does not publish again
  });

  it('compares with the last published status, not the pending one', () => {
    batcher.receive(deckStatus(2, { bpm: 120 }));
    vi.advanceTimersByTime(150);
    batcher.receive(deckStatus(2, { bpm: 121 }));
    batcher.receive(deckStatus(2, { bpm: 120, trackTime: 4 })); // same as published, but the timer already runs
    vi.advanceTimersByTime(150);
    expect(published.map((p) => p.at)).toEqual([150, 300]);
    expect(published[1].batch[0].trackTime).toBe(4);
  });

  it('forgets pending and published statuses when cleared', () => {
    batcher.receive(deckStatus(2));
    vi.advanceTimersByTime(150);
    batcher.receive(deckStatus(2, { trackTime: 3 }));
    batcher.clear();
    vi.advanceTimersByTime(2000);
    expect(published).toHaveLength(1);
    batcher.receive(deckStatus(2, { trackTime: 3 })); // nothing published any more: a first status again
    vi.advanceTimersByTime(150);
    expect(published).toHaveLength(2);
  });
});
