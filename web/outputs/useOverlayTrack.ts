// The track the output overlays show: the current new-master-track announcement, or else the
// master deck. Outside a deck provider (tests, pages without decks) there is none.
import { useContext } from 'react';
import { DeckStatusContext } from '../control/decks/DeckStatusProvider';
import { deckTempo } from '../control/decks/deckTypes';
import { announcementMasterDeck } from '../control/decks/masterDeck';

export interface OverlayTrack {
  title: string | null;
  artist: string | null;
  bpm: number | null;
}

const none: OverlayTrack = { title: null, artist: null, bpm: null };
const text = (v: string | null | undefined) => (v ? v : null);

export function useOverlayTrack(): OverlayTrack {
  const decks = useContext(DeckStatusContext);
  if (!decks) return none;
  const track = decks.newMasterTrack;
  if (track) return { title: text(track.title), artist: text(track.artist), bpm: deckTempo(track) };
  const master = announcementMasterDeck(decks.state.decks);
  if (master) return { title: text(master.title), artist: text(master.artist), bpm: deckTempo(master) };
  return none;
}
