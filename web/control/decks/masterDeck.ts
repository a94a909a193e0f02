import type { DeckMap, DeckStatus } from './deckTypes';

// Three rules decide which deck counts as the master, by use.

/** For the track announcement and overlay texts: the first of decks 1..4 that is master, playing and titled. */
export function announcementMasterDeck(decks: DeckMap): DeckStatus | null {
  for (const n of [1, 2, 3, 4]) {
    const s = decks.get(n);
    if (s && s.isMaster && s.trackPlaying && typeof s.title === 'string' && s.title !== '') return s;
  }
  return null;
}

/** For the scenes' tempo and beat position and the video transport: deck 2 if master, else deck 3 if master. */
export function transportMasterDeck(deck2: DeckStatus | null, deck3: DeckStatus | null): DeckStatus | null {
  if (deck2?.isMaster) return deck2;
  if (deck3?.isMaster) return deck3;
  return null;
}

/** For the video sync: deck 2, else deck 3, when master and playing or looping. */
export function syncMasterDeck(deck2: DeckStatus | null, deck3: DeckStatus | null): DeckStatus | null {
  const counts = (s: DeckStatus | null) => s !== null && s.isMaster && (s.trackPlaying || s.looping);
  if (counts(deck2)) return deck2;
  if (counts(deck3)) return deck3;
  return null;
}
