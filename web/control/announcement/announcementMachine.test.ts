import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deckStatus } from '../../testing/deckStatusFixture';
import type { MasterTrack } from '../decks/deckTypes';
import { realTimers } from '../timers';
import { AnnouncementMachine } from './announcementMachine';

let m: AnnouncementMachine;
let stamp = 0;
const track = (title: string, artist: string | null = 'Sivra'): MasterTrack => ({ title, artist, bpm: 128, duration: 200, deck: 2, timestamp: ++stamp });
const deck = (title: string, artist = 'Sivra') => deckStatus(2, { isMaster: true, trackPlaying: true, title, artist });
const phase = () => m.getState().phase;
const title = () => m.getState().record?.title ?? null;
const wait = (ms: number) => vi.advanceTimersByTime(ms);

beforeEach(() => {
  vi.useFakeTimers({ now: 0 });
  m = new AnnouncementMachine(realTimers, () => Date.now());
});
afterEach(() => {
  m.dispose();
  vi.useRealTimers();
});

describe('track announcement phases', () => {
  it('centre for 3 s, moving for 0.8 s, then the corner; fades 500 ms once withdrawn with no master', () => {
    m.setMasterDeck(deck('Laser Grid'));
    m.announce(track('Laser Grid'));
    expect([phase(), title()]).toEqual(['center', 'Laser Grid']);
    wait(2999);
    expect(phase()).toBe('center');
    wait(1);
    expect(phase()).toBe('moving');
    wait(800);
    expect(phase()).toBe('corner');

    m.announce(null); // masterLost: the deck still counts as master
    wait(5000);
    expect(phase()).toBe('corner');
    m.setMasterDeck(null);
    expect(phase()).toBe('fading');
    wait(499);
    expect(phase()).toBe('fading');
    wait(1);
    expect([phase(), title()]).toEqual(['hidden', null]);
  });

  it('the same track announced again in the corner goes back to the centre', () => {
    const t = track('Neon Sweep');
    m.announce(t);
    wait(3800);
    m.announce({ ...t, timestamp: ++stamp });
    expect(phase()).toBe('center');
  });

  it('shows the playing master deck in the corner without an announcement and follows its tracks', () => {
    m.setMasterDeck(deck('First Song'));
    expect([phase(), title()]).toEqual(['corner', 'First Song']);
    m.setMasterDeck(deck('Second Song'));
    expect([phase(), title()]).toEqual(['corner', 'Second Song']);
    m.setMasterDeck(null);
    expect(phase()).toBe('fading');
  });

  it.each([
    { name: 'in the centre', after: 1000, fadeFrom: 'center' },
    { name: 'while moving', after: 3400, fadeFrom: 'corner' },
  ])('withdrawn $name with no master deck, it fades from there and is gone', ({ after, fadeFrom }) => {
    m.announce(track('Slow Drift'));
    wait(after);
    m.announce(null);
    expect(m.getState()).toMatchObject({ phase: 'fading', fadeFrom });
    wait(500);
    expect([phase(), title()]).toEqual(['hidden', null]);
    wait(10_000);
    expect(phase()).toBe('hidden');
  });

  it('withdrawn in the centre while a deck plays, it settles in the corner and fades when the deck stops', () => {
    m.setMasterDeck(deck('Slow Drift'));
    m.announce(track('Slow Drift'));
    wait(1000);
    m.announce(null);
    expect(phase()).toBe('corner');
    wait(10_000);
    expect(phase()).toBe('corner');
    m.setMasterDeck(null);
    expect(phase()).toBe('fading');
  });

  it('a later announcement shows its own title, not the earlier auto-shown deck\'s', () => {
    m.setMasterDeck(deck('Old Deck Song'));
    expect(title()).toBe('Old Deck Song');
    m.announce(track('Brand New Song', 'Other'));
    expect([phase(), title()]).toEqual(['center', 'Brand New Song']);
    m.setMasterDeck(deck('Old Deck Song', 'Sivra')); // a late status of the old deck
    wait(3800);
    expect([phase(), title()]).toEqual(['corner', 'Brand New Song']);
  });
});
