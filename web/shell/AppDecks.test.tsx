// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { deckStatus } from '../testing/deckStatusFixture';
import { FakeSocket, socketFactory } from '../testing/fakeSocket';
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
  const paths = ['01 - Neon Sweep.mp4', 'Track #1.mp4', 'party/Laser Grid.mp4', 'tavrilume-girl.mp4'];
  const libraryVideos = paths.map((path) => ({
    id: path,
    path,
    folder: path.includes('/') ? path.slice(0, path.indexOf('/')) : '',
    displayName: path.replace(/^.*\//, '').replace(/\.mp4$/, '').replace(/^\d+ - /, ''),
  }));
  return {
    libraryPaths: paths,
    libraryVideos,
    visibleVideos: libraryVideos,
    videoFolders: ['', 'party'],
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
const videoMenu = (view: Rendered) => view.container.querySelector<HTMLSelectElement>('select[aria-label="Video"]')!;
const chooseInMenu = (view: Rendered, name: string) =>
  act(async () => {
    const menu = videoMenu(view);
    const option = [...menu.options].find((o) => o.textContent === name);
    if (!option) throw new Error(`no option ${name}`);
    menu.value = option.value;
    menu.dispatchEvent(new Event('change', { bubbles: true }));
  });
const press = (key: string) => act(async () => void window.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true })));
const shownInMenu = (view: Rendered) => videoMenu(view).selectedOptions[0]?.textContent;
// Database work runs on real promises between the fake timer steps.
const settle = async () => {
  for (let i = 0; i < 10; i++) {
    await act(async () => void (await new Promise((r) => setTimeout(r, 20))));
    await flush();
  }
};

/** Lets timers and database work run until `done` holds (the choice of a track's clip reads the database). */
async function until(done: () => boolean, what: string) {
  const end = Date.now() + 20_000;
  while (!done()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await act(async () => void (await new Promise((r) => setTimeout(r, 20))));
    await flush();
  }
}
const synced = (name: string) => () => scene.params?.videoSyncEnabled === true && (scene.params.videoUrl ?? '').includes(name);

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers({ shouldAdvanceTime: true });
  // The lighting bridge's socket opens on mount too; a real one would reach whatever listens
  // on its port of the machine running the tests.
  vi.stubGlobal('WebSocket', FakeSocket);
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('App with the deck bridge', () => {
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
    await until(synced('Laser'), 'the Laser Grid clip');
    expect(scene.params).toMatchObject({ videoUrl: '/videos/party/Laser%20Grid.mp4', videoSyncEnabled: true, videoPaused: false });
    expect(text(view)).toContain('Video: Laser Grid');
    expect(shownInMenu(view)).toBe('Laser Grid');
    await view.unmount();
  });

  it('a deck stop and play pauses and resumes the video and leaves its size and sync alone', async () => {
    const view = await renderApp();
    await settle();
    const scale = scene.params!.videoScale;
    expect(scale).toBeGreaterThan(0);
    await bridge({ type: 'newMasterTrack', payload: { title: 'Neon Sweep', artist: 'Sivra', bpm: 128, duration: 300, deck: 2 } });
    await until(synced('Neon'), 'the Neon Sweep clip');
    await bridge({ type: 'deckStatus', payload: deckStatus(2, { isMaster: true, trackPlaying: true }) }, 150);
    expect(scene.params).toMatchObject({ videoPaused: false, videoSyncEnabled: true });
    await bridge({ type: 'deckStatus', payload: deckStatus(2, { isMaster: true, trackPlaying: false, trackPaused: true }) }, 150);
    expect(scene.params).toMatchObject({ videoPaused: true, videoScale: scale, videoSyncEnabled: true });
    expect(text(view)).toContain('Video: Stop');
    await bridge({ type: 'deckStatus', payload: deckStatus(2, { isMaster: true, trackPlaying: true }) }, 150);
    expect(scene.params).toMatchObject({ videoPaused: false, videoScale: scale, videoSyncEnabled: true });
    // A live bridge that reports no master any more stops the video.
    await bridge({ type: 'deckStatus', payload: deckStatus(2, { isMaster: false, trackPlaying: true }) }, 150);
    expect(scene.params).toMatchObject({ videoPaused: true, videoScale: scale });
    await view.unmount();
  });

  it('a lost bridge connection leaves the video playing unsynced', async () => {
    const view = await renderApp();
    await bridge({ type: 'newMasterTrack', payload: { title: 'Neon Sweep', artist: 'Sivra', bpm: 128, duration: 300, deck: 2 } });
    await until(synced('Neon'), 'the Neon Sweep clip');
    await bridge({ type: 'deckStatus', payload: deckStatus(2, { isMaster: true, trackPlaying: true }) }, 150);
    expect(scene.params).toMatchObject({ videoPaused: false, videoSyncEnabled: true });
    await act(async () => decks.last().drop());
    expect(scene.params).toMatchObject({ videoUrl: '/videos/01%20-%20Neon%20Sweep.mp4', videoPaused: false, videoSyncEnabled: false });
    expect(text(view)).not.toContain('Video: Stop');
    await view.unmount();
  });

  it.each([
    ['the panel', (view: Rendered) => chooseInMenu(view, 'Track #1'), '/videos/Track%20%231.mp4', 'Track #1'],
    ['the down arrow', () => press('ArrowDown'), '/videos/Track%20%231.mp4', 'Track #1'],
    ['the up arrow', () => press('ArrowUp'), '/videos/tavrilume-girl.mp4', 'tavrilume-girl'],
  ])('after the deck stopped the video, a clip chosen with %s plays and the menu shows it', async (_how, choose, url, name) => {
    const view = await renderApp();
    await bridge({ type: 'newMasterTrack', payload: { title: 'Neon Sweep', artist: 'Sivra', bpm: 128, duration: 300, deck: 2 } });
    await until(synced('Neon'), 'the Neon Sweep clip');
    await bridge({ type: 'deckStatus', payload: deckStatus(2, { isMaster: true, trackPlaying: true }) }, 150);
    await bridge({ type: 'deckStatus', payload: deckStatus(2, { isMaster: true, trackPlaying: false, trackPaused: true }) }, 150);
    expect(scene.params).toMatchObject({ videoPaused: true });
    await choose(view);
    expect(scene.params).toMatchObject({ videoUrl: url, videoPaused: false, videoSyncEnabled: false });
    expect(shownInMenu(view)).toBe(name);
    await view.unmount();
  });
});
