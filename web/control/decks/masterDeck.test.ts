import { describe, expect, it } from 'vitest';
import { deckStatus } from '../../testing/deckStatusFixture';
import { announcementMasterDeck, syncMasterDeck, transportMasterDeck } from './masterDeck';
import { deckTempo, type DeckStatus } from './deckTypes';

const map = (...decks: DeckStatus[]) => new Map(decks.map((d) => [d.deck, d]));
const master = (deck: number, change: Partial<DeckStatus> = {}) => deckStatus(deck, { isMaster: true, trackPlaying: true, ...change });

describe('master deck rules', () => {
  it.each([
    { name: 'decks 1 and 3 both master and playing', decks: [master(1), master(3)], announce: 1, transport: 3, sync: 3 },
    { name: 'deck 2 master but stopped', decks: [master(2, { trackPlaying: false })], announce: null, transport: 2, sync: null },
    { name: 'deck 2 master and looping', decks: [master(2, { trackPlaying: false, looping: true })], announce: null, transport: 2, sync: 2 },
    { name: 'deck 2 master without a title', decks: [master(2, { title: '' }), master(4)], announce: 4, transport: 2, sync: 2 },
    { name: 'decks 2 and 3 both master', decks: [master(3), master(2)], announce: 2, transport: 2, sync: 2 },
    { name: 'deck 2 master stopped, deck 3 master playing', decks: [master(2, { trackPlaying: false }), master(3)], announce: 3, transport: 2, sync: 3 },
    { name: 'no master', decks: [deckStatus(1), deckStatus(2)], announce: null, transport: null, sync: null },
  ])('$name', ({ decks, announce, transport, sync }) => {
    const m = map(...decks);
    const of = (s: DeckStatus | null) => s?.deck ?? null;
    expect(of(announcementMasterDeck(m))).toBe(announce);
    expect(of(transportMasterDeck(m.get(2) ?? null, m.get(3) ?? null))).toBe(transport);
    expect(of(syncMasterDeck(m.get(2) ?? null, m.get(3) ?? null))).toBe(sync);
  });

  it.each([
    [128, 128],
    [0.5, 0.5],
    [0, null],
    [-120, null],
    [null, null],
    [Number.NaN, null],
    ['128', null],
  ])('tempo %s counts as %s', (bpm, expected) => {
    expect(deckTempo({ bpm } as unknown as DeckStatus)).toBe(expected);
    expect(deckTempo(null)).toBeNull();
  });
});
