// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, useContext } from 'react';
import { render } from '../testing/renderHook';
import { AudioEngineContext, AudioEngineProvider, type AudioEngineContextValue } from './AudioEngineProvider';
import { createNrgRefs, refreshNrgRefs, useBeatEnvelopes, useKick, useNrgSnapshot, type KickReading } from './audioEngineHooks';
import { NativeClickAnalyser, NativeKickAnalyser, NativeLevelsAnalyser } from './nativeAnalysers';
import { initialAudioState, type AudioState } from './types';

function nativeAudioState(levels: NativeLevelsAnalyser): AudioState {
  return {
    ...initialAudioState,
    isInitialized: true,
    analyser: levels,
    dataArray: new Uint8Array(256),
    beatAnalyser: new NativeKickAnalyser(levels),
    beatDataArray: new Uint8Array(128),
    clickAnalyser: new NativeClickAnalyser(levels),
    clickDataArray: new Uint8Array(128),
  };
}

let seen: { ctx: AudioEngineContextValue | null; kick: KickReading | null } = { ctx: null, kick: null };
function Reader() {
  seen = { ctx: useContext(AudioEngineContext), kick: useKick() };
  return null;
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  delete window.__SIVRA_HOST__;
});

describe('AudioEngineProvider', () => {
  it('runs the engine every animation frame on the current analysers', async () => {
    const levels = new NativeLevelsAnalyser(() => 0.5);
    const view = await render(
      <AudioEngineProvider>
        <Reader />
      </AudioEngineProvider>,
    );
    await act(async () => vi.advanceTimersByTime(100));
    const ctx = seen.ctx!;
    expect(ctx.engineState.current.isActive).toBe(false);
    const framesBefore = ctx.engineState.current.frameCount;
    expect(framesBefore).toBeGreaterThan(0);

    await view.rerender(
      <AudioEngineProvider audioState={nativeAudioState(levels)} nrgGain={2}>
        <Reader />
      </AudioEngineProvider>,
    );
    expect(seen.ctx).toBe(ctx);
    levels.updateFromLevels({ bass: 100, mid: 0, high: 0, energy: 0, kick_intensity: 1 });
    await act(async () => vi.advanceTimersByTime(50));
    const state = ctx.engine.getState();
    expect(state.isActive).toBe(true);
    expect(state.raw.bass).toBeCloseTo(0.5, 6);
    expect(ctx.nrgGainRef.current).toBe(2);

    const refs = createNrgRefs();
    refreshNrgRefs(refs, ctx);
    expect(refs.bass.current).toBeCloseTo(0.5, 6);
    expect(refs.oscBass.current).toBeCloseTo(2 * state.osc.bass, 9);
    expect(refs.frameCount.current).toBe(state.frameCount);

    await view.unmount();
    const frames = state.frameCount;
    await act(async () => vi.advanceTimersByTime(100));
    // stopped and disposed: the old state no longer moves and a fresh one took its place
    expect(state.frameCount).toBe(frames);
    expect(ctx.engine.getState()).not.toBe(state);
    expect(ctx.engine.getState().frameCount).toBe(0);
  });

  it('runs no frames while paused and the same engine again once unpaused', async () => {
    const view = await render(
      <AudioEngineProvider paused>
        <Reader />
      </AudioEngineProvider>,
    );
    await act(async () => vi.advanceTimersByTime(100));
    const ctx = seen.ctx!;
    expect(ctx.engine.getState().frameCount).toBe(0);

    await view.rerender(
      <AudioEngineProvider>
        <Reader />
      </AudioEngineProvider>,
    );
    await act(async () => vi.advanceTimersByTime(100));
    expect(seen.ctx).toBe(ctx);
    const running = ctx.engine.getState().frameCount;
    expect(running).toBeGreaterThan(0);

    // Pausing again stops the frames without disposing the engine.
    await view.rerender(
      <AudioEngineProvider paused>
        <Reader />
      </AudioEngineProvider>,
    );
    const atPause = ctx.engine.getState().frameCount;
    await act(async () => vi.advanceTimersByTime(100));
    expect(ctx.engine.getState().frameCount).toBe(atPause);
    expect(atPause).toBeGreaterThanOrEqual(running);
    await view.unmount();
  });

  it('sends the beat sensitivity to the host at mount and on change, ignoring refusals', async () => {
    const invoke = vi.fn(async () => {
      throw 'command set_beat_sensitivity not found';
    });
    window.__SIVRA_HOST__ = {
      label: 'main',
      invoke,
      listen: async () => () => {},
      emit: async () => {},
      op: async () => null,
      assetUrl: (p) => p,
    };
    const view = await render(<AudioEngineProvider beatSensitivity={4.5} />, false);
    await view.rerender(<AudioEngineProvider beatSensitivity={2} />);
    await view.rerender(<AudioEngineProvider beatSensitivity={2} nrgGain={3} />);
    expect(invoke.mock.calls).toEqual([
      ['set_beat_sensitivity', { sensitivity: 4.5 }],
      ['set_beat_sensitivity', { sensitivity: 2 }],
    ]);
    await view.unmount();
  });

  it('hooks outside a provider answer zeros', async () => {
    let kick: KickReading | null = null;
    let env: ReturnType<typeof useBeatEnvelopes> | null = null;
    let snap: ReturnType<typeof useNrgSnapshot> | null = null;
    function Outside() {
      kick = useKick();
      env = useBeatEnvelopes();
      snap = useNrgSnapshot();
      return null;
    }
    const view = await render(<Outside />);
    expect({ ...kick! }).toEqual({ hit: false, intensity: 0 });
    expect(env!.estimatedBPM).toBe(0);
    expect(snap!.current.events.beat).toBeNull();
    expect(snap!.current.primary).toBe(0);
    await view.unmount();
  });

  it('keeps the state objects first handed out through the development double mount', async () => {
    const levels = new NativeLevelsAnalyser(() => 0.5);
    let firstVisual: object | null = null;
    function FirstRender() {
      const ctx = useContext(AudioEngineContext);
      firstVisual ??= ctx!.engine.getState().visual;
      return null;
    }
    const view = await render(
      <AudioEngineProvider audioState={nativeAudioState(levels)}>
        <FirstRender />
      </AudioEngineProvider>,
    );
    levels.updateFromLevels({ bass: 100, mid: 0, high: 0, energy: 0 });
    await act(async () => vi.advanceTimersByTime(100));
    expect((firstVisual as unknown as { bass: number }).bass).toBeGreaterThan(0);
    await view.unmount();
  });

  it('useKick reads the live state at the moment of use', async () => {
    const levels = new NativeLevelsAnalyser(() => 0.5);
    const view = await render(
      <AudioEngineProvider audioState={nativeAudioState(levels)}>
        <Reader />
      </AudioEngineProvider>,
    );
    const kick = seen.kick!;
    const beat = seen.ctx!.engine.getState().beat;
    beat.kickHit = true;
    beat.kickIntensity = 0.7;
    expect(kick.hit).toBe(true);
    expect(kick.intensity).toBe(0.7);
    await view.unmount();
  });
});
