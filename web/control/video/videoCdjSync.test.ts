import { describe, expect, it } from 'vitest';
import { deckStatus } from '../../testing/deckStatusFixture';
import type { DeckStatus } from '../decks/deckTypes';
import { initialSyncState, syncStep, type SyncableVideo } from './videoCdjSync';

// A media-element-like video on a fake clock: its position moves only when the test says.
function video(change: Partial<SyncableVideo> = {}) {
  const seeks: number[] = [];
  const rates: number[] = [];
  let time = change.currentTime ?? 0;
  let rate = change.playbackRate ?? 1;
  const v = {
    readyState: 4,
    ended: false,
    duration: 240,
    paused: false,
    ...change,
    get currentTime() {
      return time;
    },
    set currentTime(t: number) {
      seeks.push(t);
      time = t;
    },
    get playbackRate() {
      return rate;
    },
    set playbackRate(r: number) {
      rates.push(r);
      rate = r;
    },
  };
  return { v, seeks, rates, play: (seconds: number) => (time += seconds * rate) };
}
const deck = (trackTime: number | null, change: Partial<DeckStatus> = {}) =>
  deckStatus(2, { isMaster: true, trackPlaying: true, trackTime, receivedAt: 1000, ...change });

describe('video sync servo', () => {
  it('a 5 s drift is not a seek: syncing starts at rate 1.05 toward 1.5', () => {
    const s = initialSyncState();
    const { v, seeks } = video({ currentTime: 5 });
    const out = syncStep(s, v, deck(250), 1000);
    expect(seeks).toEqual([]);
    expect(out).toEqual({ isEnabled: true, isSyncing: true, drift: 5, playbackRate: 1.05 });
    expect(v.playbackRate).toBeCloseTo(1.05);
  });

  it.each([
    { name: 'a 119 s drift', T: 124, C: 5, seek: 124 },
    { name: 'a deck past the video end wraps around', T: 490, C: 2, seek: 10 },
    { name: 'an ended video', T: 20, C: 239.95, seek: 20 },
  ])('$name is corrected by a seek at rate 1', ({ T, C, seek }) => {
    const s = initialSyncState();
    s.rate = 1.3;
    const { v, seeks } = video({ currentTime: C, playbackRate: 1.3 });
    const out = syncStep(s, v, deck(T), 1000);
    expect(seeks).toEqual([seek]);
    expect(out).toEqual({ isEnabled: true, isSyncing: false, drift: 0, playbackRate: 1 });
    expect(v.playbackRate).toBe(1);
  });

  it('inside 2 s nothing starts; once started it corrects until under 0.5 s', () => {
    const s = initialSyncState();
    const calm = video({ currentTime: 100 });
    syncStep(s, calm.v, deck(101.5), 1000);
    expect(calm.rates).toEqual([]);
    expect(s.syncing).toBe(false);

    // Behind by 3 s: speeds up; the video catches up on the fake clock while the deck stands.
    const late = video({ currentTime: 97 });
    let now = 2000;
    let steps = 0;
    syncStep(s, late.v, deck(100, { receivedAt: now }), now);
    expect(s.syncing).toBe(true);
    while (s.syncing && steps < 200) {
      now += 250;
      late.play(0.25);
      syncStep(s, late.v, deck(100 + (now - 2000) / 1000, { receivedAt: now }), now);
      steps++;
    }
    expect(s.syncing).toBe(false);
    expect(Math.abs(s.drift)).toBeLessThan(0.5);
    expect(Math.max(...late.rates)).toBeLessThanOrEqual(1.5);
  });

  it('a video ahead is slowed, never below 0.7', () => {
    const s = initialSyncState();
    const { v } = video({ currentTime: 104.9 });
    let now = 1000;
    for (let i = 0; i < 40; i++, now += 250) syncStep(s, v, deck(100, { receivedAt: now }), now);
    expect(s.drift).toBeCloseTo(-4.9);
    expect(s.rate).toBeLessThan(1);
    expect(s.rate).toBeGreaterThanOrEqual(0.7);
  });

  it('steps closer than 250 ms do nothing', () => {
    const s = initialSyncState();
    const { v, rates } = video({ currentTime: 5 });
    syncStep(s, v, deck(250), 1000);
    syncStep(s, v, deck(250), 1249);
    expect(rates).toHaveLength(1);
    syncStep(s, v, deck(250), 1250);
    expect(rates).toHaveLength(2);
  });

  it.each([
    { name: 'no master', master: null },
    { name: 'no deck position', master: deck(null) },
  ])('$name resets the rate to 1 and stops syncing', ({ master }) => {
    const s = initialSyncState();
    s.rate = 1.2;
    s.syncing = true;
    const { v } = video({ playbackRate: 1.2 });
    expect(syncStep(s, v, master, 1000)).toEqual({ isEnabled: false, isSyncing: false, drift: 0, playbackRate: 1 });
    expect(v.playbackRate).toBe(1);
  });

  it('leaves a paused, not-ready or duration-less video alone', () => {
    for (const change of [{ paused: true }, { readyState: 1 }, { duration: Number.NaN }]) {
      const s = initialSyncState();
      const { v, seeks, rates } = video({ currentTime: 5, ...change });
      syncStep(s, v, deck(200), 1000);
      expect([seeks, rates]).toEqual([[], []]);
    }
  });

  it('carries a playing deck position forward from its arrival, not a paused one', () => {
    const s = initialSyncState();
    const { v, seeks } = video({ currentTime: 0 });
    syncStep(s, v, deck(100, { receivedAt: 1000 }), 1800);
    expect(seeks[0]).toBeCloseTo(100.8);
    const p = initialSyncState();
    const paused = video({ currentTime: 0 });
    syncStep(p, paused.v, deck(100, { receivedAt: 1000, trackPlaying: false, looping: true }), 1800);
    expect(paused.seeks).toEqual([100]);
  });
});
