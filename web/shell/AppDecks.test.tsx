import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { deckStatus } from '../testing/deckStatusFixture';
import { socketFactory } from '../testing/fakeSocket';
import { flush, render, type Rendered } from '../testing/renderHook';
import type { VisualizerParams } from '../visuals/visualizerParams';

// The App with the deck bridge: the scene is replaced by a probe of the settings it gets.
const scene = vi.hoisted(() => ({ params: null as VisualizerParams | null }));
vi.mock('../visuals/scene/SceneRoot', () => ({
  SceneRoot: ({ params }: { params: VisualizerParams }) => {
    scene.params = params;
    return null;
  },
}));
const library = vi.hoisted(() => {
  const paths = ['01 - Neon Sweep.mp4', 'party/Laser Grid.mp4', 'tavrilume-girl.mp4'];
  const libraryVideos = paths.map((path) => ({ path, displayName: path.replace(/^.*\//, '').replace(/\.mp4$/, '').replace(/^\d+ - /, '') }));
  return {
    libraryPaths: paths,
    libraryVideos,
    visibleVideos: libraryVideos,
    videoFolders: [],
    selectedFolder: null,
    setSelectedFolder: () => undefined,
    libraryLoading: false,
    videoRoot: '/videos',
    videoRootRef: { current: '/videos' },
  };
});
vi.mock('../visuals/video/useVideoLibrary', () => ({ useVideoLibrary: () => library }));

let decks: ReturnType<typeof socketFactory>;

async function renderApp(): Promise<Rendered> {
  globalThis.indexedDB = new IDBFactory();
  globalThis.IDBKeyRange = IDBKeyRange;
  vi.resetModules();
  const { App } = await import('./App');
  const { DeckStatusProvider } = await import('../control/decks/DeckStatusProvider');
  const { DeckBridgeClient } = await import('../control/decks/deckBridgeClient');
  decks = socketFactory();
  const client = new DeckBridgeClient(() => 'ws://localhost:9999', decks.open);
  const view = await render(
    <DeckStatusProvider createClient={() => client}>
      <App />
    </DeckStatusProvider>,
  );
  await act(async () => decks.last().open());
  return view;
}

const bridge = (message: unknown, wait = 0) =>
  act(async () => {
    decks.last().receive(message);
    if (wait) vi.advanceTimersByTime(wait);
  });
const text = (view: Rendered) => view.container.textContent ?? '';
// Database work runs on real promises between the fake timer steps.
const settle = async () => {
  for (let i = 0; i < 10; i++) {
    await act(async () => void (await new Promise((r) => setTimeout(r, 20))));
    await flush();
  }
};

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers({ shouldAdvanceTime: true });
});
afterEach(() => vi.useRealTimers());

// The first import of the whole application takes seconds on a loaded machine.
describe('App with the deck bridge', { timeout: 30_000 }, () => {
  it('shows the port-blocking text as a red banner until the port is clear', async () => {
    const view = await renderApp();
    await bridge({ type: 'rekordboxBlocking', payload: { message: 'rekordbox is holding port 50001' } });
    const banner = () => view.container.querySelector('[data-testid="rekordbox-banner"]');
    expect(banner()?.textContent).toBe('rekordbox is holding port 50001');
    expect(banner()?.className).toContain('bg-red-600');
    await bridge({ type: 'rekordboxBlocking', payload: { message: 'another text' } });
    expect(banner()?.textContent).toBe('another text');
    await bridge({ type: 'portClear' });
    expect(banner()).toBeNull();
    await view.unmount();
  });

  it('a new master track picks the clip named like it, with sync on', async () => {
    const view = await renderApp();
    await bridge({ type: 'newMasterTrack', payload: { title: 'Laser Grid (Extended Mix)', artist: 'Sivra', bpm: 128, duration: 300, deck: 2 } });
    await settle();
    expect(scene.params).toMatchObject({ videoUrl: '/videos/party/Laser Grid.mp4', videoSyncEnabled: true, videoPaused: false });
    expect(text(view)).toContain('Video: Laser Grid');
    await view.unmount();
  });

  it('a deck stop and play pauses and resumes the video and leaves its size and sync alone', async () => {
    const view = await renderApp();
    await settle();
    const scale = scene.params!.videoScale;
    expect(scale).toBeGreaterThan(0);
    await bridge({ type: 'newMasterTrack', payload: { title: 'Neon Sweep', artist: 'Sivra', bpm: 128, duration: 300, deck: 2 } });
    await settle();
    await bridge({ type: 'deckStatus', payload: deckStatus(2, { isMaster: true, trackPlaying: true }) }, 150);
    expect(scene.params).toMatchObject({ videoPaused: false, videoSyncEnabled: true });
    await bridge({ type: 'deckStatus', payload: deckStatus(2, { isMaster: true, trackPlaying: false, trackPaused: true }) }, 150);
    expect(scene.params).toMatchObject({ videoPaused: true, videoScale: scale, videoSyncEnabled: true });
    expect(text(view)).toContain('Video: Stop');
    await bridge({ type: 'deckStatus', payload: deckStatus(2, { isMaster: true, trackPlaying: true }) }, 150);
    expect(scene.params).toMatchObject({ videoPaused: false, videoScale: scale, videoSyncEnabled: true });
    // Losing the master pauses once; the bridge going away counts as losing it.
    await act(async () => decks.last().drop());
    expect(scene.params).toMatchObject({ videoPaused: true, videoScale: scale });
    await view.unmount();
  });
});
