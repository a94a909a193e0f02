import type { DeckStatus } from '../control/decks/deckTypes';

/** A deck status for tests: a loaded, stopped, titled deck unless changed. */
export function deckStatus(deck: number, change: Partial<DeckStatus> = {}): DeckStatus {
  return {
    deck,
    trackLoaded: true,
    trackPlaying: false,
    trackPaused: false,
    looping: false,
    title: `Track ${deck}`,
    artist: 'Artist',
    bpm: 124,
    isMaster: false,
    isOnAir: false,
    beatInMeasure: 1,
    duration: 240,
    trackTime: 0,
    ...change,
  };
}
