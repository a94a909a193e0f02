// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, useState } from 'react';
import { renderHook } from '../testing/renderHook';
import { defaultVisualizerParams, type VisualizerParams } from '../visuals/visualizerParams';
import { useToggleNotices } from './useToggleNotices';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  document.body.innerHTML = '';
});

async function setup() {
  const notify = vi.fn();
  const hook = await renderHook(() => {
    const [params, setParams] = useState<VisualizerParams>(defaultVisualizerParams);
    useToggleNotices(params, notify, () => params.videoPaused);
    return { setParams };
  });
  return { hook, notify };
}

describe('useToggleNotices', () => {
  it('stays quiet on the first render, also through the development double mount', async () => {
    const { hook, notify } = await setup();
    expect(notify).not.toHaveBeenCalled();
    await hook.unmount();
  });

  it.each([
    ['energyZoom', false, 'Energy Zoom: OFF'],
    ['cameraRotateAroundVideo', false, 'Camera Rotate: OFF'],
    ['holographicEnabled', true, 'Holographic: ON'],
    ['pulseEnabled', false, 'Beat Pulse: OFF'],
    ['bounce', true, 'Bounce: ON'],
  ] as const)('a change of %s to %s raises "%s"', async (key, value, text) => {
    const { hook, notify } = await setup();
    await act(async () => hook.current.setParams((p) => ({ ...p, [key]: value })));
    expect(notify.mock.calls).toEqual([[text]]);
    await hook.unmount();
  });

  it('when several switch together the last notice wins; other keys raise nothing', async () => {
    const { hook, notify } = await setup();
    await act(async () =>
      hook.current.setParams((p) => ({ ...p, energyZoom: false, bounce: true, videoScale: 4, rotateX: false })),
    );
    expect(notify.mock.calls.at(-1)).toEqual(['Bounce: ON']);
    expect(notify).toHaveBeenCalledTimes(2);
    await hook.unmount();
  });

  it('asks paused videos to play 100 ms after the holographic look changes', async () => {
    const video = document.createElement('video');
    video.setAttribute('src', '/clip.mp4');
    document.body.appendChild(video);
    const play = vi.fn(async () => {});
    video.play = play;
    const { hook } = await setup();
    await act(async () => hook.current.setParams((p) => ({ ...p, holographicEnabled: true })));
    await act(async () => vi.advanceTimersByTime(99));
    expect(play).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(1));
    expect(play).toHaveBeenCalledTimes(1);
    await hook.unmount();
  });
});
