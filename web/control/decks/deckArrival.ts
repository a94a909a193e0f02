import type { DeckStatus } from './deckTypes';

/** The longest a status is taken to have waited for the page's thread before it was handled. */
export const MAX_HANDLING_DELAY_MS = 1000;

const plays = (s: DeckStatus) => s.trackPlaying && !s.trackPaused && typeof s.trackTime === 'number' && Number.isFinite(s.trackTime);

const sameTrack = (a: DeckStatus, b: DeckStatus) =>
  a.deck === b.deck && a.title === b.title && a.artist === b.artist && a.duration === b.duration;

/**
 * When the position of a published status was current, given a later status of the same deck
 * handled at `at`. A status is stamped when the page's thread gets to it, which on a busy page
 * (start-up, a long frame) is tens or hundreds of milliseconds after it came in, and a position
 * carried forward from a late stamp lags the deck by as much. While the deck plays on, its
 * position moves with the clock, so a later status that waited less tells how late the earlier
 * one was handled: the stamp moves back by that much, never forward. A deck running slower
 * than the clock, or one that jumped back, only ever implies a later stamp and changes nothing.
 */
export function revisedArrival(published: DeckStatus, later: DeckStatus, at: number): number | undefined {
  const stamp = published.receivedAt;
  if (stamp === undefined || !plays(published) || !plays(later) || !sameTrack(published, later)) return stamp;
  const implied = at - ((later.trackTime as number) - (published.trackTime as number)) * 1000;
  return implied < stamp && stamp - implied <= MAX_HANDLING_DELAY_MS ? implied : stamp;
}
