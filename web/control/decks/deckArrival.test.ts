import { describe, expect, it } from 'vitest';
import { deckStatus } from '../../testing/deckStatusFixture';
import { revisedArrival } from './deckArrival';
import type { DeckStatus } from './deckTypes';

// Deck 2 played on at 10 s, published with the stamp 1000 ms; a later status handled at 1400 ms.
const playing = (change: Partial<DeckStatus> = {}) => deckStatus(2, { trackPlaying: true, trackTime: 10, ...change });
const published = playing({ receivedAt: 1000 });

describe('revisedArrival', () => {
  it.each([
    ['a later status that waited 100 ms less moves the stamp back by 100 ms', playing({ trackTime: 10.5 }), 900],
    ['a deck that ran ahead of the clock moves it back by the lead too', playing({ trackTime: 10.52 }), 880],
    ['a later status that waited longer leaves it', playing({ trackTime: 10.3 }), 1000],
    ['a deck that jumped back leaves it', playing({ trackTime: 4 }), 1000],
    ['a jump ahead of more than a second leaves it', playing({ trackTime: 12 }), 1000],
    ['a paused later status leaves it', playing({ trackTime: 10.5, trackPaused: true }), 1000],
    ['a stopped later status leaves it', playing({ trackTime: 10.5, trackPlaying: false }), 1000],
    ['another track leaves it', playing({ trackTime: 10.5, title: 'Other' }), 1000],
    ['a later status without a position leaves it', playing({ trackTime: null }), 1000],
    ['another deck leaves it', { ...playing({ trackTime: 10.5 }), deck: 3 }, 1000],
  ] as const)('%s', (_name, later, expected) => {
    expect(revisedArrival(published, later, 1400)).toBeCloseTo(expected, 6);
  });

  it('leaves a stopped published status and one without a stamp as they are', () => {
    expect(revisedArrival(deckStatus(2, { trackTime: 10, receivedAt: 1000 }), playing({ trackTime: 10.5 }), 1400)).toBe(1000);
    expect(revisedArrival(playing(), playing({ trackTime: 10.5 }), 1400)).toBeUndefined();
  });
});
