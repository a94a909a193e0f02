import { createContext, useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from 'react';
import { bridgeSocketUrl } from '../bridgeSocketUrl';
import { DECK_BRIDGE_NATIVE_URL, DECK_BRIDGE_RELAY_PATH, DeckBridgeClient, type DeckBridgeState } from './deckBridgeClient';
import type { DeckStatus, MasterTrack } from './deckTypes';

export interface DeckStatusContextValue {
  state: DeckBridgeState;
  getDeckStatus(deck: number): DeckStatus | null;
  isConnected: boolean;
  newMasterTrack: MasterTrack | null;
  clearNewMasterTrack(): void;
  rekordboxBlocking: string | null;
}

export const DeckStatusContext = createContext<DeckStatusContextValue | null>(null);

const defaultClient = () => new DeckBridgeClient(() => bridgeSocketUrl(DECK_BRIDGE_NATIVE_URL, DECK_BRIDGE_RELAY_PATH));

/** Wraps the whole application: one connection to the deck bridge for the page's lifetime. */
export function DeckStatusProvider({ children, createClient = defaultClient }: { children: ReactNode; createClient?: () => DeckBridgeClient }) {
  const [client] = useState(createClient);
  useEffect(() => {
    client.start();
    return () => client.stop();
  }, [client]);
  const state = useSyncExternalStore(client.subscribe, client.getState);
  const value = useMemo<DeckStatusContextValue>(
    () => ({
      state,
      getDeckStatus: (deck) => state.decks.get(deck) ?? null,
      isConnected: state.connected,
      newMasterTrack: state.newMasterTrack,
      clearNewMasterTrack: client.clearNewMasterTrack,
      rekordboxBlocking: state.rekordboxBlocking,
    }),
    [state, client],
  );
  return <DeckStatusContext.Provider value={value}>{children}</DeckStatusContext.Provider>;
}
