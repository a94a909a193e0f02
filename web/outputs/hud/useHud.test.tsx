// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createFakeHost, HostRejection, type FakeHost } from '../../testing/fakeHost';
import { flush, renderHook, type HookHandle } from '../../testing/renderHook';
import { buildHudOverlay } from './hudOverlay';
import { useHud, type Hud } from './useHud';

let host: FakeHost;
let notices: string[];
let uiShown: number;
let raf: FrameRequestCallback[];

function sceneCanvas(width = 1920, height = 1080) {
  const container = document.createElement('div');
  container.dataset.testid = 'scene-container';
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  container.appendChild(canvas);
  document.body.appendChild(container);
  return canvas;
}

async function mount(): Promise<HookHandle<Hud>> {
  const overlay = buildHudOverlay({ notice: 'Theme: Neon', videoName: null, previewTheme: null, previewVideo: null, currentTheme: 'LED', nrgGain: 1.5 });
  const hook = await renderHook(() =>
    useHud({ notify: (t) => notices.push(t), showUi: () => (uiShown += 1), overlay: () => overlay }),
  );
  await flush();
  return hook;
}

const ops = () => host.calls.filter((c) => c.kind === 'op');
const emits = () => host.calls.filter((c) => c.kind === 'emit');

beforeEach(() => {
  host = createFakeHost({}, 'main');
  window.__SIVRA_HOST__ = host;
  notices = [];
  uiShown = 0;
  raf = [];
  vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => raf.push(cb));
  vi.stubGlobal('cancelAnimationFrame', () => {});
  HTMLCanvasElement.prototype.getContext = (() => ({ drawImage: () => {} })) as never;
  HTMLCanvasElement.prototype.toDataURL = function () {
    return `data:image/jpeg;base64,${this.width}x${this.height}`;
  };
});
afterEach(() => {
  delete window.__SIVRA_HOST__;
  document.body.innerHTML = '';
  vi.unstubAllGlobals();
});

let clock = 1000;
async function runFrames(n: number, stepMs = 40) {
  for (let i = 0; i < n; i++) {
    const pending = raf.splice(0);
    clock += stepMs;
    vi.spyOn(performance, 'now').mockReturnValue(clock);
    await act(async () => pending.forEach((cb) => cb(0)));
  }
}

describe('toggleHud inside the application', () => {
  it('opens a window labelled hud sized from the canvas and streams 240-px frames with the overlay', async () => {
    sceneCanvas();
    const hud = await mount();
    await act(() => hud.current.toggleHud());
    expect(ops().map((c) => [c.name, c.args])).toEqual([
      [
        'webview:create_webview_window',
        { label: 'hud', url: '/hud.html', title: 'Tavrilume HUD', width: 711, height: 400, x: 50, y: 50, alwaysOnTop: true, decorations: true, resizable: true },
      ],
    ]);
    expect(hud.current.hudOpen).toBe(false);
    await act(async () => host.deliver('host://created', { label: 'hud' }));
    expect(hud.current.hudOpen).toBe(true);
    expect(notices).toEqual(['HUD: Opened']);
    expect(uiShown).toBe(1);

    await runFrames(3);
    const frames = emits().filter((e) => e.name === 'hud-frame');
    expect(frames.length).toBe(3);
    const payload = frames[0].args as { imageData: string; width: number; height: number; overlay: object };
    expect([payload.imageData, payload.width, payload.height]).toEqual(['data:image/jpeg;base64,427x240', 427, 240]);
    expect(Object.keys(payload.overlay)).toEqual([
      'notification', 'trackTitle', 'trackArtist', 'trackBpm', 'videoName', 'previewTheme', 'previewVideo', 'currentTheme', 'energy', 'bass', 'mid', 'high', 'nrgGain',
    ]);
    // At most 30 a second: display frames 20 ms apart send every other time.
    await runFrames(6, 20);
    expect(emits().filter((e) => e.name === 'hud-frame').length).toBe(3 + 3);
    await hud.unmount();
  });

  it('the button closes it with a notice; its own close resets the state silently and ends the frames', async () => {
    sceneCanvas();
    const hud = await mount();
    await act(() => hud.current.toggleHud());
    await act(async () => host.deliver('host://created', { label: 'hud' }));
    await act(() => hud.current.toggleHud());
    expect(ops().at(-1)).toMatchObject({ name: 'window:close', args: { label: 'hud' } });
    expect(hud.current.hudOpen).toBe(false);
    expect(notices).toEqual(['HUD: Opened', 'HUD: Closed']);

    await act(() => hud.current.toggleHud());
    await act(async () => host.deliver('host://created', { label: 'hud' }));
    await act(async () => host.deliver('host://destroyed', { label: 'other' }));
    expect(hud.current.hudOpen).toBe(true);
    await act(async () => host.deliver('host://destroyed', { label: 'hud' }));
    expect(hud.current.hudOpen).toBe(false);
    expect(notices).toEqual(['HUD: Opened', 'HUD: Closed', 'HUD: Opened']);
    const before = emits().length;
    await runFrames(3);
    expect(emits().length).toBe(before);
    await hud.unmount();
  });

  it('tells why it did not open', async () => {
    const hud = await mount();
    await act(() => hud.current.toggleHud());
    expect(notices).toEqual(['HUD: Canvas not ready']);
    expect(ops()).toEqual([]);

    sceneCanvas();
    await act(() => hud.current.toggleHud());
    await act(async () => host.deliver('host://error', { label: 'hud', error: 'no display' }));
    expect(notices.at(-1)).toBe('HUD: no display');
    expect(hud.current.hudOpen).toBe(false);

    host.answers.set('webview:create_webview_window', () => new HostRejection('a window labelled hud already exists'));
    await act(() => hud.current.toggleHud());
    expect(notices.at(-1)).toBe('HUD: a window labelled hud already exists');
    await hud.unmount();
  });
});

describe('toggleHud in a browser', () => {
  it('without picture-in-picture says so', async () => {
    delete window.__SIVRA_HOST__;
    sceneCanvas();
    const hud = await mount();
    await act(() => hud.current.toggleHud());
    expect(notices).toEqual(['HUD: Not supported in this browser']);
    await hud.unmount();
  });
});
