// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import type { Texture } from 'three';
import { flush, renderHook } from '../../../testing/renderHook';
import { useWebcamTexture } from './useWebcamTexture';

// A camera that answers getUserMedia with a stream whose tracks record being stopped, and
// video elements that have a picture as soon as they are given a stream.
interface FakeTrack {
  stop: () => void;
  stopped: boolean;
}

let tracks: FakeTrack[];
let getUserMedia: ReturnType<typeof vi.fn>;

function fakeStream() {
  const track: FakeTrack = {
    stopped: false,
    stop() {
      track.stopped = true;
    },
  };
  tracks.push(track);
  return { getTracks: () => [track] } as unknown as MediaStream;
}

beforeEach(() => {
  tracks = [];
  getUserMedia = vi.fn(async () => fakeStream());
  Object.defineProperty(navigator, 'mediaDevices', { value: { getUserMedia }, configurable: true });
  const proto = HTMLMediaElement.prototype as unknown as Record<string, unknown>;
  Object.defineProperty(proto, 'readyState', { get: () => 4, configurable: true });
  Object.defineProperty(HTMLVideoElement.prototype, 'videoWidth', { get: () => 640, configurable: true });
  Object.defineProperty(HTMLVideoElement.prototype, 'videoHeight', { get: () => 480, configurable: true });
  Object.defineProperty(proto, 'srcObject', { value: null, writable: true, configurable: true });
  vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue(undefined);
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function tick() {
  await act(async () => {
    vi.advanceTimersByTime(150);
  });
}

describe('useWebcamTexture', () => {
  it('reports the texture once the camera has a picture, and null before disposing it when switched off', async () => {
    const reports: (Texture | null)[] = [];
    let disposedWhenWithdrawn: boolean | null = null;
    const onTexture = (t: Texture | null) => {
      if (t === null && reports.at(-1)) disposedWhenWithdrawn = (reports.at(-1) as Texture & { __disposed?: boolean }).__disposed ?? false;
      reports.push(t);
    };
    let enabled = true;
    const hook = await renderHook(() => useWebcamTexture(enabled, 'cam-1', onTexture), false);
    await flush();
    await tick();
    expect(getUserMedia).toHaveBeenCalledWith({ video: { deviceId: { exact: 'cam-1' }, width: { ideal: 1280 }, height: { ideal: 720 } } });
    const texture = reports.at(-1) as Texture;
    expect(texture).toBeTruthy();
    texture.addEventListener('dispose', () => ((texture as Texture & { __disposed?: boolean }).__disposed = true));
    expect(hook.current.current.video).not.toBeNull();

    enabled = false;
    await hook.rerender();
    expect(reports.at(-1)).toBeNull();
    expect(disposedWhenWithdrawn).toBe(false);
    expect((texture as Texture & { __disposed?: boolean }).__disposed).toBe(true);
    expect(tracks.every((t) => t.stopped)).toBe(true);
    await hook.unmount();
  });

  it('withdraws the texture when the layer unmounts (entering the camera mode)', async () => {
    const onTexture = vi.fn();
    const hook = await renderHook(() => useWebcamTexture(true, 'cam-1', onTexture), false);
    await flush();
    await tick();
    expect(onTexture).toHaveBeenLastCalledWith(expect.objectContaining({ isTexture: true }));
    await hook.unmount();
    expect(onTexture).toHaveBeenLastCalledWith(null);
    expect(tracks[0].stopped).toBe(true);
  });

  it('a device change releases the old camera and opens exactly the new one', async () => {
    const reports: (Texture | null)[] = [];
    let device = 'cam-1';
    const hook = await renderHook(() => useWebcamTexture(true, device, (t) => reports.push(t)), false);
    await flush();
    await tick();
    const first = reports.at(-1);
    device = 'cam-2';
    await hook.rerender();
    await flush();
    await tick();
    expect(reports).toEqual([first, null, expect.objectContaining({ isTexture: true })]);
    expect(reports[2]).not.toBe(first);
    expect(tracks[0].stopped).toBe(true);
    expect(tracks[1].stopped).toBe(false);
    expect(getUserMedia.mock.calls[1][0].video.deviceId).toEqual({ exact: 'cam-2' });
    await hook.unmount();
  });

  it('a stream that arrives after the request was superseded is stopped at once', async () => {
    let resolve!: (s: MediaStream) => void;
    getUserMedia.mockImplementationOnce(() => new Promise<MediaStream>((r) => (resolve = r)));
    const onTexture = vi.fn();
    const hook = await renderHook(() => useWebcamTexture(true, 'cam-1', onTexture), false);
    await hook.unmount();
    resolve(fakeStream());
    await flush();
    expect(tracks[0].stopped).toBe(true);
    expect(onTexture).not.toHaveBeenCalledWith(expect.objectContaining({ isTexture: true }));
  });

  it('a refused camera reports no texture and throws nothing', async () => {
    getUserMedia.mockRejectedValueOnce(new DOMException('denied', 'NotAllowedError'));
    const onTexture = vi.fn();
    const hook = await renderHook(() => useWebcamTexture(true, 'cam-1', onTexture), false);
    await flush();
    await tick();
    expect(onTexture).not.toHaveBeenCalled();
    await hook.unmount();
    expect(onTexture).not.toHaveBeenCalled();
  });

  it('without a device nothing is opened and null is reported', async () => {
    const onTexture = vi.fn();
    const hook = await renderHook(() => useWebcamTexture(true, '', onTexture), false);
    expect(getUserMedia).not.toHaveBeenCalled();
    expect(onTexture).toHaveBeenCalledWith(null);
    await hook.unmount();
  });
});
