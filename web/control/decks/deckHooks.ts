import { useContext } from 'react';
import { DeckStatusContext, type DeckStatusContextValue } from './DeckStatusProvider';
import { announcementMasterDeck, transportMasterDeck } from './masterDeck';
import { deckTempo, type DeckStatus, type MasterTrack } from './deckTypes';

function useDecks(hook: string): DeckStatusContextValue {
  const ctx = useContext(DeckStatusContext);
  if (!ctx) throw new Error(`${hook} must be used within DeckStatusProvider`);
  return ctx;
}

export function useDeckStatus(deck: number): DeckStatus | null {
  return useDecks('useDeckStatus').getDeckStatus(deck);
}

export function useNewMasterTrack(): { track: MasterTrack | null; clearTrack: () => void } {
  const ctx = useDecks('useNewMasterTrack');
  return { track: ctx.newMasterTrack, clearTrack: ctx.clearNewMasterTrack };
}

/** The first of decks 1..4 that is master, playing and titled. */
export function useMasterDeck(): DeckStatus | null {
  return announcementMasterDeck(useDecks('useMasterDeck').state.decks);
}

/** Whether the connection to the deck bridge is open. */
export function useDeckBridgeConnected(): boolean {
  return useDecks('useDeckBridgeConnected').isConnected;
}

export function useRekordboxBlocking(): string | null {
  return useDecks('useRekordboxBlocking').rekordboxBlocking;
}

export interface VisualsMasterDeck {
  /** Deck 2 if it is master, else deck 3 if it is, else null. */
  deck: DeckStatus | null;
  /** Its tempo, or null when there is no master or its tempo is missing, zero or negative. */
  bpm: number | null;
  /** 0 without a master or a beat position. */
  beatInMeasure: number;
  /** On air or playing. */
  playing: boolean;
}

/** The master deck as the scenes read it (tempo and beat position). Outside the provider: no master. */
export function useVisualsMasterDeck(): VisualsMasterDeck {
  const ctx = useContext(DeckStatusContext);
  const deck = ctx ? transportMasterDeck(ctx.getDeckStatus(2), ctx.getDeckStatus(3)) : null;
  return {
    deck,
    bpm: deckTempo(deck),
    beatInMeasure: deck?.beatInMeasure ?? 0,
    playing: deck !== null && (deck.isOnAir || deck.trackPlaying),
  };
}
