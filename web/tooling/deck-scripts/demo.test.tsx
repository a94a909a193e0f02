// @vitest-environment jsdom
import { join } from 'node:path';
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { TrackAnnouncementOverlay } from '../../control/announcement/TrackAnnouncementOverlay';
import { DeckBridgeClient } from '../../control/decks/deckBridgeClient';
import { DeckStatusProvider } from '../../control/decks/DeckStatusProvider';
import { RekordboxBanner } from '../../shell/RekordboxBanner';
import { socketFactory } from '../../testing/fakeSocket';
import { render } from '../../testing/renderHook';
import { loadScript, playScript } from '../deckBridgeSimulator.mjs';

// The file itself, read as the simulator reads it.
const demoPath = join(__dirname, 'demo.json');

afterEach(() => vi.useRealTimers());

// The README tells a user what the demo shows; this plays it, on a fake clock, through the
// page's own deck client, announcement and banner, and looks at what is on screen.
describe('the demo deck script', () => {
  it('shows what the README says it does, and ends with the decks withdrawn and the corner empty', async () => {
    vi.useFakeTimers({ now: 0 });
    const factory = socketFactory();
    const client = new DeckBridgeClient(() => 'ws://x', factory.open);
    const view = await render(
      <DeckStatusProvider createClient={() => client}>
        <RekordboxBanner />
        <TrackAnnouncementOverlay />
      </DeckStatusProvider>,
    );
    const socket = factory.last();
    const toPage = { readyState: 1, OPEN: 1, send: (text: string) => socket.receive(text) };
    let stop = () => {};
    await act(async () => {
      socket.open();
      stop = playScript(toPage, loadScript(demoPath), false);
    });
    let now = 0;
    const at = async (ms: number) => {
      // In small steps, so that the page renders (and starts its own timers) as it would live.
      for (; now < ms; now += 50) await act(async () => vi.advanceTimersByTime(50));
      const overlay = view.container.querySelector<HTMLElement>('[data-testid="track-announcement"]');
      const banner = view.container.querySelector('[data-testid="rekordbox-banner"]');
      return {
        title: overlay?.querySelector('.track-title')?.textContent ?? null,
        phase: overlay?.dataset.phase ?? null,
        banner: banner !== null,
      };
    };

    const story: [number, string, { title: string | null; phase: string | null; banner: boolean }][] = [
      [1000, 'Laser Grid is announced in the centre', { title: 'Laser Grid', phase: 'center', banner: false }],
      [10_000, 'then sits in the corner while deck 2 plays', { title: 'Laser Grid', phase: 'corner', banner: false }],
      [21_000, 'Neon Sweep on deck 3 after 20 s', { title: 'Neon Sweep', phase: 'center', banner: false }],
      [31_000, 'the port-blocking banner at 30 s', { title: 'Neon Sweep', phase: 'corner', banner: true }],
      [36_000, 'cleared at 35 s', { title: 'Neon Sweep', phase: 'corner', banner: false }],
      [42_000, 'the master withdrawn at 40 s: the corner text has faded', { title: null, phase: null, banner: false }],
    ];
    for (const [ms, what, expected] of story) expect(await at(ms), what).toEqual(expected);

    stop();
    await view.unmount();
  });
});
