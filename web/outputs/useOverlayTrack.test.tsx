// @vitest-environment jsdom
import type { ReactNode } from 'react';
import { describe, expect, it } from 'vitest';
import { DeckStatusContext, type DeckStatusContextValue } from '../control/decks/DeckStatusProvider';
import type { DeckStatus, MasterTrack } from '../control/decks/deckTypes';
import { render } from '../testing/renderHook';
import { useOverlayTrack, type OverlayTrack } from './useOverlayTrack';

const deck = (n: number, over: Partial<DeckStatus>): DeckStatus => ({
  deck: n, trackLoaded: true, trackPlaying: true, trackPaused: false, looping: false, title: null, artist: null, bpm: null,
  isMaster: false, isOnAir: true, beatInMeasure: 1, duration: 300, trackTime: 10, ...over,
});

function context(decks: DeckStatus[], newMasterTrack: MasterTrack | null): DeckStatusContextValue {
  return {
    state: { decks: new Map(decks.map((d) => [d.deck, d])) } as unknown as DeckStatusContextValue['state'],
    getDeckStatus: (n) => decks.find((d) => d.deck === n) ?? null,
    isConnected: true,
    newMasterTrack,
    clearNewMasterTrack: () => {},
    rekordboxBlocking: null,
  };
}

async function read(wrap: (node: ReactNode) => ReactNode): Promise<OverlayTrack> {
  let seen: OverlayTrack | null = null;
  function Probe() {
    seen = useOverlayTrack();
    return null;
  }
  const view = await render(wrap(<Probe />));
  await view.unmount();
  return seen!;
}

describe('useOverlayTrack', () => {
  const master = deck(2, { isMaster: true, title: 'Deck Title', artist: 'Deck Artist', bpm: 126 });
  it.each<[string, DeckStatusContextValue | null, OverlayTrack]>([
    ['no deck provider', null, { title: null, artist: null, bpm: null }],
    ['the announcement first', context([master], { title: 'Announced', artist: '', bpm: 0, duration: null, deck: 1, timestamp: 1 }), { title: 'Announced', artist: null, bpm: null }],
    ['else the master deck', context([deck(1, { title: 'Not master' }), master], null), { title: 'Deck Title', artist: 'Deck Artist', bpm: 126 }],
    ['a master without a title is none', context([deck(2, { isMaster: true })], null), { title: null, artist: null, bpm: null }],
  ])('%s', async (_name, value, expected) => {
    expect(await read((node) => (value ? <DeckStatusContext.Provider value={value}>{node}</DeckStatusContext.Provider> : node))).toEqual(expected);
  });
});
