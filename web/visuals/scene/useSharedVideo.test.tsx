// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { renderHook } from '../../testing/renderHook';
import { useSharedVideo } from './useSharedVideo';
import type { PlayerCanvas, PlayerOptions, WebCodecsPlayer } from '../video/webCodecsPlayer';

type PlayerModule = typeof import('../video/webCodecsPlayer');

function fakePlayer(): WebCodecsPlayer & { destroyed: boolean; playing: boolean } {
  const canvas = document.createElement('canvas') as PlayerCanvas;
  const p = {
    canvas,
    destroyed: false,
    playing: false,
    play: () => void (p.playing = true),
    pause: () => void (p.playing = false),
    seek: () => undefined,
    destroy: () => void (p.destroyed = true),
    getCurrentTime: () => 0,
    getDuration: () => 1,
  };
  canvas.__webcodecs = p;
  return p;
}

/** A player module whose creations the test resolves or rejects by hand. */
function playerModule(supported = true) {
  const pending: { url: string; options: PlayerOptions; resolve(p: WebCodecsPlayer): void; reject(e: Error): void }[] = [];
  const mod = {
    isWebCodecsSupported: () => supported,
    createWebCodecsPlayer: (url: string, _ready?: () => void, options: PlayerOptions = {}) =>
      new Promise<WebCodecsPlayer>((resolve, reject) => pending.push({ url, options, resolve, reject })),
  } as unknown as PlayerModule;
  return { load: async () => mod, pending };
}

const settle = () => act(async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
});

describe('useSharedVideo', () => {
  let plays: HTMLMediaElement[];
  beforeEach(() => {
    plays = [];
    vi.spyOn(HTMLMediaElement.prototype, 'play').mockImplementation(function (this: HTMLMediaElement) {
      plays.push(this);
      return Promise.reject(new Error('refused'));
    });
    vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(() => undefined);
    vi.spyOn(HTMLMediaElement.prototype, 'load').mockImplementation(() => undefined);
  });
  afterEach(() => vi.restoreAllMocks());

  it('uses the player canvas, plays it unless paused, and calls resetSync', async () => {
    const { load, pending } = playerModule();
    const resetSync = vi.fn();
    let paused = false;
    const hook = await renderHook(() => useSharedVideo('/videos/a.mp4', paused, resetSync, load), false);
    await settle();
    const player = fakePlayer();
    pending[0].resolve(player);
    await settle();
    expect(hook.current).toBe(player.canvas);
    expect(player.playing).toBe(true);
    expect(resetSync).toHaveBeenCalledTimes(1);
    paused = true;
    await hook.rerender();
    expect(player.playing).toBe(false);
    await hook.unmount();
    expect(player.destroyed).toBe(true);
  });

  it('without WebCodecs makes a muted, inline element that loops by hand and ignores a refused play', async () => {
    const { load } = playerModule(false);
    let paused = false;
    const hook = await renderHook(() => useSharedVideo('/videos/a.mp4', paused, undefined, load), false);
    await settle();
    const video = hook.current as HTMLVideoElement;
    expect(video).toBeInstanceOf(HTMLVideoElement);
    expect(video.src).toMatch(/\/videos\/a\.mp4$/);
    // The engine's own loop is off: it keeps seeking back in WebKitGTK.
    expect([video.loop, video.muted, video.playsInline, video.crossOrigin, video.preload]).toEqual([
      false,
      true,
      true,
      'anonymous',
      'auto',
    ]);
    expect(plays).toContain(video);

    // At the end it goes back to the start and plays on, unless paused meanwhile.
    plays.length = 0;
    video.currentTime = 2.5;
    video.dispatchEvent(new Event('ended'));
    expect(video.currentTime).toBe(0);
    expect(plays).toEqual([video]);
    paused = true;
    await hook.rerender();
    plays.length = 0;
    video.currentTime = 2.5;
    video.dispatchEvent(new Event('ended'));
    expect(video.currentTime).toBe(0);
    expect(plays).toEqual([]);
    await hook.unmount();
  });

  it('falls back to an element when creation fails or decoding fails later', async () => {
    const { load, pending } = playerModule();
    const hook = await renderHook(() => useSharedVideo('/videos/a.mp4', false, undefined, load), false);
    await settle();
    pending[0].reject(new Error('Video codec avc1 is not supported'));
    await settle();
    expect(hook.current).toBeInstanceOf(HTMLVideoElement);
    await hook.unmount();

    const second = playerModule();
    const hook2 = await renderHook(() => useSharedVideo('/videos/b.mp4', false, undefined, second.load), false);
    await settle();
    const player = fakePlayer();
    second.pending[0].resolve(player);
    await settle();
    expect(hook2.current).toBe(player.canvas);
    await act(async () => second.pending[0].options.onFailure?.(new Error('decode error')));
    await settle();
    expect(player.destroyed).toBe(true);
    expect(hook2.current).toBeInstanceOf(HTMLVideoElement);
    expect((hook2.current as HTMLVideoElement).src).toMatch(/b\.mp4$/);
    await hook2.unmount();
  });

  it('discards a player that arrives after the address changed, and none means no source', async () => {
    const { load, pending } = playerModule();
    let url: string | null = '/videos/a.mp4';
    const hook = await renderHook(() => useSharedVideo(url, false, undefined, load), false);
    await settle();
    url = '/videos/b.mp4';
    await hook.rerender();
    await settle();
    // The superseded load is told to stop; the new one is not.
    expect(pending[0].options.signal?.aborted).toBe(true);
    expect(pending[1].options.signal?.aborted).toBe(false);
    const late = fakePlayer();
    pending[0].resolve(late);
    await settle();
    expect(late.destroyed).toBe(true);
    expect(hook.current).toBeNull();
    const current = fakePlayer();
    pending[1].resolve(current);
    await settle();
    expect(hook.current).toBe(current.canvas);
    url = null;
    await hook.rerender();
    await settle();
    expect(hook.current).toBeNull();
    expect(current.destroyed).toBe(true);
    await hook.unmount();
  });
});
