// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { deckStatus } from '../../testing/deckStatusFixture';
import { socketFactory } from '../../testing/fakeSocket';
import { render, renderHook } from '../../testing/renderHook';
import { DeckBridgeClient } from './deckBridgeClient';
import { DeckStatusProvider } from './DeckStatusProvider';
import { useDeckStatus, useMasterDeck, useNewMasterTrack, useRekordboxBlocking, useVisualsMasterDeck } from './deckHooks';

afterEach(() => vi.useRealTimers());

describe('deck hooks', () => {
  it.each<[string, () => unknown]>([
    ['useDeckStatus', () => useDeckStatus(2)],
    ['useNewMasterTrack', () => useNewMasterTrack()],
    ['useMasterDeck', () => useMasterDeck()],
    ['useRekordboxBlocking', () => useRekordboxBlocking()],
  ])('%s outside the provider is a programming error', async (name, hook) => {
    const spy = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await expect(renderHook(hook, false)).rejects.toThrow(`${name} must be used within DeckStatusProvider`);
    spy.mockRestore();
  });

  it('readers follow the published decks; the scenes get no tempo from a zero bpm', async () => {
    vi.useFakeTimers({ now: 0 });
    const factory = socketFactory();
    const client = new DeckBridgeClient(() => 'ws://x', factory.open);
    let seen: { deck2: unknown; master: unknown; visuals: ReturnType<typeof useVisualsMasterDeck> } | null = null;
    function Probe() {
      seen = { deck2: useDeckStatus(2), master: useMasterDeck()?.deck ?? null, visuals: useVisualsMasterDeck() };
      return null;
    }
    const view = await render(
      <DeckStatusProvider createClient={() => client}>
        <Probe />
      </DeckStatusProvider>,
    );
    await act(async () => {
      factory.last().open();
      factory.last().receive({ type: 'deckStatus', payload: deckStatus(2, { isMaster: true, trackPlaying: true, bpm: 0, beatInMeasure: 3 }) });
      vi.advanceTimersByTime(150);
    });
    expect(seen!.master).toBe(2);
    expect(seen!.visuals).toMatchObject({ bpm: null, beatInMeasure: 3, playing: true });
    expect(seen!.visuals.deck?.deck).toBe(2);
    await view.unmount();
  });
});
