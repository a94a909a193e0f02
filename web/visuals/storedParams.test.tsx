// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, useState } from 'react';
import { renderHook, flush } from '../testing/renderHook';
import { storedParamsPatch, useParamsPersistence, type SettingsRowAccess } from './storedParams';
import { flushPendingWrites } from '../library/pendingWrites';
import { defaultVisualizerParams, persistedParamKeys, type VisualizerParams } from './visualizerParams';

describe('storedParamsPatch', () => {
  it('keeps persisted keys whose stored type matches, drops the rest', () => {
    const patch = storedParamsPatch({
      videoScale: 3,
      cymaticScale: 'huge', // text on a slider key
      bounce: true,
      rotateX: 1, // number on a switch
      performancePreset: 'cinematic', // unknown preset
      currentTheme: 'gone-theme', // unknown themes are tolerated
      colorPalette: { primary: '#111111', secondary: '#222222', accent: 3 },
      nrgGain: null,
      videoUrl: '/somewhere.mp4', // not persisted
    });
    expect(patch).toEqual({ videoScale: 3, bounce: true, currentTheme: 'gone-theme' });
  });

  it('accepts a well-formed palette and a known preset', () => {
    const palette = { primary: '#111111', secondary: '#222222', accent: '#333333' };
    expect(storedParamsPatch({ colorPalette: palette, performancePreset: 'balanced' })).toEqual({
      colorPalette: palette,
      performancePreset: 'balanced',
    });
  });

  it('ignores a stored value that is not an object', () => {
    expect(storedParamsPatch('broken')).toEqual({});
    expect(storedParamsPatch(null)).toEqual({});
  });
});

describe('useParamsPersistence', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  function setup(initialRow: SettingsRowAccess['settings']) {
    const update = vi.fn(async (_patch: { visualizerParams: Partial<VisualizerParams> }) => null);
    let row: SettingsRowAccess['settings'] = initialRow;
    const api = { setRow: (r: SettingsRowAccess['settings']) => (row = r) };
    const hook = renderHook(() => {
      const [params, setParams] = useState(defaultVisualizerParams);
      const loaded = useParamsPersistence(params, setParams, { settings: row, update });
      return { params, setParams, loaded };
    });
    return { hook, update, api };
  }

  it('waits for the row, merges it once and writes all 42 keys 250 ms later', async () => {
    const { hook: pending, update, api } = setup(null);
    const hook = await pending;
    expect(hook.current.loaded).toBe(false);
    await act(async () => vi.advanceTimersByTime(2000));
    expect(update).not.toHaveBeenCalled();

    api.setRow({ visualizerParams: { bounce: true, energyZoom: false, videoUrl: '/x.mp4' } });
    await hook.rerender();
    await flush();
    expect(hook.current.loaded).toBe(true);
    expect(hook.current.params.bounce).toBe(true);
    expect(hook.current.params.energyZoom).toBe(false);
    expect(hook.current.params.videoUrl).toBeNull();

    await act(async () => vi.advanceTimersByTime(249));
    expect(update).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(1));
    expect(update).toHaveBeenCalledTimes(1);
    const written = update.mock.calls[0][0].visualizerParams;
    expect(Object.keys(written).sort()).toEqual([...persistedParamKeys].sort());
    expect(written.bounce).toBe(true);
    await hook.unmount();
  });

  it('writes once after a burst of changes, with the last values', async () => {
    const { hook: pending, update } = setup({ visualizerParams: {} });
    const hook = await pending;
    await act(async () => vi.advanceTimersByTime(600));
    update.mockClear();
    for (let i = 1; i <= 5; i++) {
      await act(async () => hook.current.setParams((p) => ({ ...p, videoScale: i })));
      await act(async () => vi.advanceTimersByTime(100));
    }
    expect(update).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(400));
    expect(update).toHaveBeenCalledTimes(1);
    expect(update.mock.calls[0][0].visualizerParams.videoScale).toBe(5);
    await hook.unmount();
  });

  it.each([
    ['the theme', { currentTheme: 'tunnel' }],
    ['a switch', { bounce: true }],
    ['the performance preset', { performancePreset: 'quality' }],
    ['the palette', { colorPalette: { primary: '#010101', secondary: '#020202', accent: '#030303' } }],
  ] as [string, Partial<VisualizerParams>][])('a change of %s is written at once, numbers waiting with it', async (_name, choice) => {
    const { hook: pending, update } = setup({ visualizerParams: {} });
    const hook = await pending;
    await act(async () => vi.advanceTimersByTime(600));
    update.mockClear();
    await act(async () => hook.current.setParams((p) => ({ ...p, videoScale: 4 })));
    expect(update).not.toHaveBeenCalled();
    await act(async () => hook.current.setParams((p) => ({ ...p, ...choice })));
    expect(update).toHaveBeenCalledTimes(1);
    expect(update.mock.calls[0][0].visualizerParams).toMatchObject({ ...choice, videoScale: 4 });
    await act(async () => vi.advanceTimersByTime(1000));
    expect(update).toHaveBeenCalledTimes(1);
    await hook.unmount();
  });

  it('a flush at close writes a waiting save at once, waits for it, and then writes nothing twice', async () => {
    const { hook: pending, update } = setup({ visualizerParams: {} });
    const hook = await pending;
    await act(async () => vi.advanceTimersByTime(600));
    update.mockClear();
    let finishWrite = () => {};
    update.mockImplementation(() => new Promise((done) => (finishWrite = () => done(null))));

    await act(async () => hook.current.setParams((p) => ({ ...p, videoScale: 7 })));
    await act(async () => vi.advanceTimersByTime(100)); // well inside the save delay
    let flushed = false;
    const closing = flushPendingWrites().then(() => (flushed = true));
    await flush();
    expect(update).toHaveBeenCalledTimes(1);
    expect(update.mock.calls[0][0].visualizerParams.videoScale).toBe(7);
    expect(flushed).toBe(false); // the write is still under way
    finishWrite();
    await closing;
    await act(async () => vi.advanceTimersByTime(1000));
    expect(update).toHaveBeenCalledTimes(1);

    // Nothing waiting: a flush only waits for the last write.
    await flushPendingWrites();
    expect(update).toHaveBeenCalledTimes(1);
    await hook.unmount();
  });

  it('a flush before the stored row was read writes nothing over it', async () => {
    const { hook: pending, update } = setup(null);
    const hook = await pending;
    await act(async () => hook.current.setParams((p) => ({ ...p, videoScale: 9 })));
    await flushPendingWrites();
    expect(update).not.toHaveBeenCalled();
    await hook.unmount();
  });

  it('does not write for a change of a key that is not persisted, and cancels on unmount', async () => {
    const { hook: pending, update } = setup({ visualizerParams: {} });
    const hook = await pending;
    await act(async () => vi.advanceTimersByTime(600));
    update.mockClear();
    await act(async () => hook.current.setParams((p) => ({ ...p, videoUrl: '/a.mp4' })));
    await act(async () => vi.advanceTimersByTime(1000));
    expect(update).not.toHaveBeenCalled();
    await act(async () => hook.current.setParams((p) => ({ ...p, videoScale: 2 })));
    await hook.unmount();
    await act(async () => vi.advanceTimersByTime(1000));
    expect(update).not.toHaveBeenCalled();
  });
});
