// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { flush, render, until, type Rendered } from '../testing/renderHook';
import { createFakeHost, type FakeHost } from '../testing/fakeHost';
import { FakeStream, FakeTrack } from '../testing/fakeMedia';
import { FakeSocket, socketFactory } from '../testing/fakeSocket';
import type { DrumState } from '../control/lighting/energyReporter';

// jsdom has no WebGL; the scene has its own tests in a real browser. What the App hands it is
// kept, so a test can report energy as the scene's frame loop does.
const scene = vi.hoisted(() => ({ props: null as null | { onEnergyUpdate?: (...levels: [number, number, number, number, DrumState]) => void } }));
vi.mock('../visuals/scene/SceneRoot', () => ({
  SceneRoot: (props: NonNullable<typeof scene.props>) => {
    scene.props = props;
    return null;
  },
}));
// The library's manifest request would mix with the fetches these tests count.
vi.mock('../visuals/video/useVideoLibrary', () => ({
  useVideoLibrary: () => ({
    videoRoot: '/videos',
    libraryVideos: [],
    videoFolders: [],
    selectedFolder: null,
    setSelectedFolder: () => undefined,
    libraryLoading: false,
    visibleVideos: [],
    libraryPaths: [],
    videoRootRef: { current: '/videos' },
  }),
}));

// A fresh database and fresh module state (the lazily opened store) for every test.
async function loadApp() {
  globalThis.indexedDB = new IDBFactory();
  globalThis.IDBKeyRange = IDBKeyRange;
  vi.resetModules();
  const { App } = await import('./App');
  const { DeckStatusProvider } = await import('../control/decks/DeckStatusProvider');
  const { DeckBridgeClient } = await import('../control/decks/deckBridgeClient');
  decks = socketFactory();
  const client = new DeckBridgeClient(() => 'ws://localhost:9999', decks.open);
  return function WithDecks() {
    return (
      <DeckStatusProvider createClient={() => client}>
        <App />
      </DeckStatusProvider>
    );
  };
}
let decks: ReturnType<typeof socketFactory>;

function nativeHost(extra: Record<string, unknown> = {}): FakeHost {
  const host = createFakeHost({
    'app:version': '0.1.5',
    'window:is_fullscreen': false,
    list_audio_devices: [],
    request_screen_recording_permission: true,
    stop_audio_capture: null,
    start_system_audio_capture: null,
    stop_system_audio_capture: null,
    set_beat_sensitivity: null,
    ...extra,
  });
  window.__SIVRA_HOST__ = host;
  return host;
}

// The page's text outside the control panel (whose selects name every theme).
const text = (view: Rendered) => {
  const copy = view.container.cloneNode(true) as HTMLElement;
  copy.querySelector('[data-testid="control-panel"]')?.remove();
  return copy.textContent ?? '';
};
const key = (k: string, target: EventTarget = window) =>
  act(async () => void target.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true })));
const advance = (ms: number) => act(async () => void vi.advanceTimersByTime(ms));
const themeOf = (view: Rendered) => view.container.firstElementChild?.getAttribute('data-theme');

async function clickStart(view: Rendered) {
  const button = [...view.container.querySelectorAll('button')].find((b) => b.textContent === 'Start My Visuals')!;
  await act(async () => button.click());
  await flush();
}

beforeEach(() => {
  localStorage.clear();
  // The application opens its bridges' sockets on mount; a real one would reach whatever
  // listens on those ports of the machine running the tests.
  vi.stubGlobal('WebSocket', FakeSocket);
});
afterEach(() => {
  delete window.__SIVRA_HOST__;
  vi.useRealTimers();
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
});

describe('App start flow', () => {
  it('"Start My Visuals" runs the native commands in order and removes the cover', async () => {
    const host = nativeHost();
    const App = await loadApp();
    const view = await render(<App />);
    await flush();
    expect(view.container.querySelector('[data-testid="cover"]')).not.toBeNull();
    expect(text(view)).toContain('Your Sound Deserves to Be Seen');
    expect(view.container.querySelector('img[alt="Tavrilume"]')).not.toBeNull();
    host.calls.length = 0;

    await clickStart(view);
    expect(host.calls.map((c) => `${c.kind}:${c.name}`)).toEqual([
      'listen:audio-levels',
      'invoke:request_screen_recording_permission',
      'invoke:stop_audio_capture',
      'invoke:start_system_audio_capture',
      'invoke:list_audio_devices',
    ]);
    expect(view.container.querySelector('[data-testid="cover"]')).toBeNull();
    expect(text(view)).not.toContain('Start My Visuals');
    expect(view.container.querySelector('a.logo-hover')).not.toBeNull();
    await view.unmount();
  });
});

describe('App energy reports', () => {
  it('a report from the scene moves the meters and leaves the rest of the panel untouched', async () => {
    nativeHost();
    const App = await loadApp();
    const view = await render(<App />);
    await clickStart(view);
    const panel = view.container.querySelector('[data-testid="control-panel"]')!;
    const drums: DrumState = { kick: true, kickIntensity: 0.8, kickEnvelope: 0.7, clickEnvelope: 0.1, kickThreshold: 0.5, clickThreshold: 0.4, estimatedBPM: 126 };
    await act(async () => scene.props!.onEnergyUpdate!(10, 20, 30, 40, drums));
    // Every report rewrote the attributes of every input in the panel, and the web view then
    // repainted the whole panel over the live picture on every frame.
    const records: MutationRecord[] = [];
    const seen = new MutationObserver((batch) => records.push(...batch));
    seen.observe(panel, { subtree: true, attributes: true, childList: true, characterData: true });
    await act(async () => scene.props!.onEnergyUpdate!(64, 20, 30, 40, { ...drums, kick: false, kickEnvelope: 0.2 }));
    records.push(...seen.takeRecords());
    seen.disconnect();
    const changed = records.map((r) => (r.target instanceof Element ? r.target : r.target.parentElement!));
    expect(panel.querySelector<HTMLElement>('[data-meter="NRG"] .h-full.rounded')!.style.width).toBe('64%');
    expect(changed.length).toBeGreaterThan(0);
    expect(changed.filter((el) => !el.closest('[data-meter], [data-testid="beat-lamp"], [data-testid="tempo"]')).map((el) => el.outerHTML.slice(0, 80))).toEqual([]);
    await view.unmount();
  });
});

describe('App notices and keys', () => {
  it('a new notice replaces the old one and keeps its own 2 s', async () => {
    vi.useFakeTimers();
    const App = await loadApp();
    const view = await render(<App />);
    await key('ArrowRight');
    expect(text(view)).toContain('Theme: 🔮 Sphere');
    await advance(1000);
    await key('ArrowRight');
    expect(text(view)).toContain('Theme: 🌀 Vortex Tunnel');
    expect(text(view)).not.toContain('Sphere');
    await advance(1999);
    expect(text(view)).toContain('Theme: 🌀 Vortex Tunnel');
    await advance(1);
    expect(text(view)).not.toContain('Theme:');
    await view.unmount();
  });

  it('steps themes with wrap-around, digits select silently, form fields keep their keys', async () => {
    vi.useFakeTimers();
    const App = await loadApp();
    const view = await render(<App />);
    await key('ArrowLeft');
    expect(themeOf(view)).toBe('all-camera');
    expect(text(view)).toContain('Theme: 📹 Cameras');
    await key('ArrowRight');
    expect(themeOf(view)).toBe('led-wall');
    await advance(2000);
    await key('3');
    expect(themeOf(view)).toBe('vortex');
    expect(text(view)).not.toContain('Theme:');
    for (const k of ['8', '9', '0']) {
      await key(k);
      expect(themeOf(view)).toBe('vortex');
    }

    for (const tag of ['input', 'select', 'textarea']) {
      const field = document.createElement(tag);
      document.body.appendChild(field);
      await key('ArrowRight', field);
      await key('1', field);
      expect(themeOf(view)).toBe('vortex');
      field.remove();
    }
    // the same key aimed at the page does act
    await key('ArrowRight', document.body);
    expect(themeOf(view)).toBe('tunnel');

    expect(view.container.firstElementChild?.getAttribute('data-ui-visible')).toBe('true');
    await key('H');
    expect(view.container.firstElementChild?.getAttribute('data-ui-visible')).toBe('false');
    await view.unmount();
  });

  it('an arrow steps the theme and not the slider clicked before it; a slider reached with Tab keeps its arrows', async () => {
    const App = await loadApp();
    const view = await render(<App />);
    const slider = view.container.querySelector('[data-control="NRG Gain"] input[type="range"]') as HTMLInputElement;
    const arrow = async (k: string) => {
      const event = new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true });
      await act(async () => void slider.dispatchEvent(event));
      return event.defaultPrevented;
    };
    slider.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    slider.focus();
    slider.dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));
    // the shortcut acts, and the slider's own step (the key's default action) is cancelled
    expect(await arrow('ArrowRight')).toBe(true);
    expect(themeOf(view)).toBe('sphere');
    expect(await arrow('ArrowLeft')).toBe(true);
    expect(themeOf(view)).toBe('led-wall');

    // Tab away and back (Shift+Tab): the same slider, now worked with the keys
    slider.blur();
    document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Tab', bubbles: true }));
    slider.focus();
    expect(await arrow('ArrowRight')).toBe(false);
    expect(themeOf(view)).toBe('led-wall');
    // keys the slider does not answer are still shortcuts
    await key('H', slider);
    expect(view.container.firstElementChild?.getAttribute('data-ui-visible')).toBe('false');
    await view.unmount();
  });

  it('stored settings that change a switch raise its notice at start, defaults raise none', async () => {
    const App = await loadApp();
    const { getDatabase } = await import('../library/getDatabase');
    const db = await getDatabase();
    await db.updateAppSettings({ visualizerParams: { energyZoom: false, currentTheme: 'tunnel', cymaticScale: 'big' } });
    const view = await render(<App />);
    await until(() => themeOf(view) === 'tunnel', 'the stored theme');
    expect(text(view)).toContain('Energy Zoom: OFF');
    await view.unmount();

    const Fresh = await loadApp();
    const second = await render(<Fresh />);
    // Once the stored settings have loaded, any notice they raise is up.
    await until(() => second.container.querySelector('[data-params-loaded="true"]') !== null, 'the settings to load');
    expect(text(second)).toContain('Start My Visuals');
    expect(text(second)).not.toContain(': ON');
    expect(text(second)).not.toContain(': OFF');
    await second.unmount();
  });
});

describe('App in a browser', () => {
  it('follows the page fullscreen state: fullscreen hides the panel, leaving shows it', async () => {
    const App = await loadApp();
    const view = await render(<App />);
    const root = () => view.container.firstElementChild!;
    const setFullscreen = async (element: Element | null) => {
      Object.defineProperty(document, 'fullscreenElement', { value: element, configurable: true });
      await act(async () => void document.dispatchEvent(new Event('fullscreenchange')));
    };
    await setFullscreen(document.documentElement);
    expect(root().getAttribute('data-fullscreen')).toBe('true');
    expect(root().getAttribute('data-ui-visible')).toBe('false');
    await setFullscreen(null);
    expect(root().getAttribute('data-fullscreen')).toBe('false');
    expect(root().getAttribute('data-ui-visible')).toBe('true');
    await view.unmount();
  });
});

describe('App inside the application window', () => {
  it('follows window resizes: the panel shows again unless the window is fullscreen', async () => {
    vi.useFakeTimers();
    let fullscreen = false;
    const host = nativeHost({ 'window:is_fullscreen': () => fullscreen });
    const App = await loadApp();
    const view = await render(<App />);
    await flush();
    const root = () => view.container.firstElementChild!;
    await key('h');
    expect(root().getAttribute('data-ui-visible')).toBe('false');
    await act(async () => host.deliver('host://resize', { width: 800, height: 600 }));
    await advance(99);
    expect(root().getAttribute('data-ui-visible')).toBe('false');
    await advance(1);
    await flush();
    expect(root().getAttribute('data-ui-visible')).toBe('true');

    fullscreen = true;
    await act(async () => host.deliver('host://resize', { width: 1920, height: 1080 }));
    await advance(100);
    await flush();
    expect(root().getAttribute('data-ui-visible')).toBe('false');
    expect(root().getAttribute('data-fullscreen')).toBe('true');
    await view.unmount();
  });

  it('a burst of resize events leaves one settling schedule, not one per event', async () => {
    vi.useFakeTimers();
    const host = nativeHost();
    const App = await loadApp();
    const view = await render(<App />);
    await flush();
    const before = vi.getTimerCount();
    await act(async () => {
      for (let i = 0; i < 100; i++) host.deliver('host://resize', { width: 800 + i, height: 600 });
    });
    expect(vi.getTimerCount() - before).toBeLessThanOrEqual(10);
    await view.unmount();
  });

  it('checks for updates once, 3 s after audio starts, and opens only https downloads', async () => {
    vi.stubEnv('VITE_UPDATE_HOST', 'https://updates.test');
    const fetchMock = vi.fn(async (_url: string) => ({
      ok: true,
      json: async () => ({ version: '0.2.0', releaseNotes: 'Faster', downloadUrl: 'https://updates.test/sivra.dmg' }),
    }));
    vi.stubGlobal('fetch', fetchMock);
    vi.useFakeTimers();
    const host = nativeHost();
    const App = await loadApp();
    const view = await render(<App />);
    await flush();
    await clickStart(view);
    await advance(2999);
    expect(fetchMock).not.toHaveBeenCalled();
    await advance(1);
    await flush();
    expect(fetchMock.mock.calls).toEqual([['https://updates.test/download/sivraVersion', { method: 'GET' }]]);
    expect(text(view)).toContain('Update Available');
    expect(text(view)).toContain('Version 0.2.0');
    const download = [...view.container.querySelectorAll('button')].find((b) => b.textContent === 'Download')!;
    await act(async () => download.click());
    expect(host.calls.filter((c) => c.name === 'shell:open').map((c) => c.args)).toEqual([
      { path: 'https://updates.test/sivra.dmg' },
    ]);
    const later = [...view.container.querySelectorAll('button')].find((b) => b.textContent === 'Later')!;
    await act(async () => later.click());
    expect(text(view)).not.toContain('Update Available');
    await advance(10000);
    expect(fetchMock).toHaveBeenCalledTimes(1);
    await view.unmount();
  });
});

describe('App while the audio capture is lost', () => {
  it('keeps a sign up from the loss until it is back: in the Audio readouts, in the corner while they are not shown', async () => {
    vi.useFakeTimers();
    const host = nativeHost();
    const App = await loadApp();
    const view = await render(<App />);
    await flush();
    await clickStart(view);
    const panel = view.container.querySelector('[data-testid="control-panel"]')!;
    const audio = panel.querySelector('[data-section="Audio"]')!;
    const panelSign = () => audio.querySelector('[data-testid="capture-lost-sign"]')?.textContent ?? null;
    const cornerSign = () => view.container.querySelector('[data-testid="capture-lost-corner"]')?.textContent ?? null;
    const notice = () => view.container.querySelector('[role="status"]')?.textContent ?? null;
    const click = (button: Element | null) => act(async () => (button as HTMLButtonElement).click());
    const CORNER = 'Audio capture lost: reconnecting…';
    expect([panelSign(), cornerSign()]).toEqual([null, null]);

    await act(async () => host.deliver('audio-capture-lost', { source: 'system-audio', error: 'Audio stream error: Connection terminated' }));
    expect(notice()).toBe('Audio capture lost: reconnecting...');
    // Well past the notice: the outage goes on.
    await advance(6000);
    expect(notice()).toBeNull();
    // The Audio section starts closed: its readouts do not show, the corner does.
    expect(audio.getAttribute('data-open')).toBe('false');
    expect(cornerSign()).toBe(CORNER);

    await click(audio.querySelector('button'));
    expect(audio.getAttribute('data-open')).toBe('true');
    expect(panelSign()).toBe('Capture lost: reconnecting…');
    expect(cornerSign()).toBeNull();

    await key('h');
    expect(view.container.firstElementChild?.getAttribute('data-ui-visible')).toBe('false');
    expect(cornerSign()).toBe(CORNER);
    await key('h');
    expect(cornerSign()).toBeNull();
    await click(view.container.querySelector('button[title="Hide Panel"]'));
    expect(panel.getAttribute('data-collapsed')).toBe('true');
    expect(cornerSign()).toBe(CORNER);
    await advance(60_000);
    expect(cornerSign()).toBe(CORNER);
    expect(panelSign()).toBe('Capture lost: reconnecting…');

    await act(async () => host.deliver('audio-capture-restored', { source: 'system-audio' }));
    expect(notice()).toBe('Audio capture is back');
    expect([panelSign(), cornerSign()]).toEqual([null, null]);
    await click(view.container.querySelector('button[title="Show Panel"]'));
    expect([panelSign(), cornerSign()]).toEqual([null, null]);
    await view.unmount();
  });
});

describe('update check', () => {
  async function check(document: unknown, ok = true) {
    vi.stubGlobal('fetch', vi.fn(async () => ({ ok, json: async () => document })));
    const host = nativeHost();
    vi.resetModules();
    const { useUpdateCheck } = await import('./useUpdateCheck');
    const { renderHook } = await import('../testing/renderHook');
    const hook = await renderHook(() => useUpdateCheck('https://updates.test'));
    let found: unknown = 'unset';
    await act(async () => {
      found = await hook.current.checkForUpdates();
    });
    await act(async () => hook.current.openDownload());
    const opened = host.calls.filter((c) => c.name === 'shell:open').length;
    await hook.unmount();
    return { found, opened, shown: hook.current.updateAvailable };
  }

  it.each([
    ['javascript:alert(1)'],
    ['http://updates.test/sivra.dmg'],
    ['file:///etc/passwd'],
    [42],
  ])('shows a newer version but never opens the download address %s', async (downloadUrl) => {
    const { found, opened } = await check({ version: '9.0.0', releaseNotes: '', downloadUrl });
    expect(found).not.toBeNull();
    expect(opened).toBe(0);
  });

  it.each([
    ['the same version', { version: '0.1.5', releaseNotes: '', downloadUrl: 'https://x/y' }, true],
    ['an older version', { version: '0.1.4', releaseNotes: '', downloadUrl: 'https://x/y' }, true],
    ['a version that is not text', { version: 7, releaseNotes: '', downloadUrl: 'https://x/y' }, true],
    ['a failed status', { version: '9.0.0', releaseNotes: '', downloadUrl: 'https://x/y' }, false],
  ])('shows nothing for %s', async (_name, doc, ok) => {
    const result = await check(doc, ok);
    expect(result.found).toBeNull();
    expect(result.shown).toBeNull();
  });

  it('shows nothing when the update service does not answer', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => Promise.reject(new TypeError('Failed to fetch'))));
    nativeHost();
    const { useUpdateCheck } = await import('./useUpdateCheck');
    const { renderHook } = await import('../testing/renderHook');
    const hook = await renderHook(() => useUpdateCheck('https://updates.test'));
    await act(async () => expect(await hook.current.checkForUpdates()).toBeNull());
    expect(hook.current.updateAvailable).toBeNull();
    await hook.unmount();
  });
});

describe('cameras', () => {
  function media(granted: boolean) {
    const probe = new FakeStream([new FakeTrack('video')]);
    const devices = {
      getUserMedia: vi.fn(async () => {
        if (!granted) throw new DOMException('denied', 'NotAllowedError');
        return probe;
      }),
      enumerateDevices: vi.fn(async () => [
        { kind: 'videoinput', deviceId: 'cam-1', label: 'Front', groupId: '' },
        { kind: 'audioinput', deviceId: 'mic', label: 'Mic', groupId: '' },
        { kind: 'videoinput', deviceId: 'cam-2', label: 'Back', groupId: '' },
      ]),
    };
    Object.defineProperty(navigator, 'mediaDevices', { value: devices, configurable: true });
    return { probe, devices };
  }

  async function cameraHook() {
    const { useCameraList } = await import('./useCameraList');
    const { renderHook } = await import('../testing/renderHook');
    const { defaultVisualizerParams } = await import('../visuals/visualizerParams');
    const paramsRef = { current: { ...defaultVisualizerParams } };
    const setParam = vi.fn((k: string, v: unknown) => {
      paramsRef.current = { ...paramsRef.current, [k]: v };
    });
    const hook = await renderHook(() => useCameraList(paramsRef, setParam as never));
    return { hook, paramsRef, setParam };
  }

  it('lists cameras, picks the first and turns the probe camera off again', async () => {
    const { probe } = media(true);
    const { hook, paramsRef } = await cameraHook();
    await act(async () => hook.current.toggleWebcam());
    expect(hook.current.cameras.map((c) => c.deviceId)).toEqual(['cam-1', 'cam-2']);
    expect(hook.current.camerasRef.current).toHaveLength(2);
    expect(paramsRef.current.webcamDeviceId).toBe('cam-1');
    expect(paramsRef.current.webcamEnabled).toBe(true);
    expect(probe.tracks.every((t) => t.stopped)).toBe(true);
    await hook.unmount();
  });

  it('with permission refused the webcam still switches on and the list stays empty', async () => {
    media(false);
    const { hook, paramsRef } = await cameraHook();
    await act(async () => hook.current.toggleWebcam());
    expect(paramsRef.current.webcamEnabled).toBe(true);
    expect(hook.current.cameras).toEqual([]);
    await act(async () => hook.current.toggleWebcam());
    expect(paramsRef.current.webcamEnabled).toBe(false);
    await hook.unmount();
  });
});
