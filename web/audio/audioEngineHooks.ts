import { useContext, useMemo, useRef, type MutableRefObject } from 'react';
import { useFrame } from '@react-three/fiber';
import { AudioEngineContext, type AudioEngineContextValue } from './AudioEngineProvider';
import type { BandLevels, BeatPosition } from './AudioEngine';

export interface KickReading {
  readonly hit: boolean;
  readonly intensity: number;
}

/** The frame's kick, read from the live engine state whenever a field is read. */
export function useKick(): KickReading {
  const ctx = useContext(AudioEngineContext);
  return useMemo<KickReading>(() => {
    if (!ctx) return { hit: false, intensity: 0 };
    return {
      get hit() {
        return ctx.engine.getState().beat.kickHit;
      },
      get intensity() {
        return ctx.engine.getState().beat.kickIntensity;
      },
    };
  }, [ctx]);
}

export interface BeatEnvelopes {
  readonly kickEnvelope: number;
  readonly clickEnvelope: number;
  readonly kickThreshold: number;
  readonly clickThreshold: number;
  readonly estimatedBPM: number;
}

/** Envelopes, thresholds and tempo, read live like `useKick`. */
export function useBeatEnvelopes(): BeatEnvelopes {
  const ctx = useContext(AudioEngineContext);
  return useMemo<BeatEnvelopes>(() => {
    if (!ctx) return { kickEnvelope: 0, clickEnvelope: 0, kickThreshold: 0, clickThreshold: 0, estimatedBPM: 0 };
    const beat = () => ctx.engine.getState().beat;
    return {
      get kickEnvelope() {
        return beat().kickEnvelope;
      },
      get clickEnvelope() {
        return beat().clickEnvelope;
      },
      get kickThreshold() {
        return beat().kickThreshold;
      },
      get clickThreshold() {
        return beat().clickThreshold;
      },
      get estimatedBPM() {
        return beat().estimatedBPM;
      },
    };
  }, [ctx]);
}

export interface NrgSnapshot {
  nrg: BandLevels;
  events: { kickHit: boolean; kickIntensity: number; beat: BeatPosition | null; isPlaying: boolean };
  primary: number;
  primaryRaw: number;
}

const zeroSnapshot = (): NrgSnapshot => ({
  nrg: { bass: 0, mid: 0, high: 0, kick: 0, energy: 0 },
  events: { kickHit: false, kickIntensity: 0, beat: null, isPlaying: false },
  primary: 0,
  primaryRaw: 0,
});

/** A reference to the engine's levels and kick events, renewed at every render. */
export function useNrgSnapshot(): MutableRefObject<NrgSnapshot> {
  const ctx = useContext(AudioEngineContext);
  const ref = useRef<NrgSnapshot>(zeroSnapshot());
  if (ctx) {
    const s = ctx.engine.getState();
    ref.current = {
      nrg: s.visual,
      events: {
        kickHit: s.beat.kickHit,
        kickIntensity: s.beat.kickIntensity,
        beat: s.beat.position,
        isPlaying: s.beat.isPlaying,
      },
      primary: s.visual.bass,
      primaryRaw: s.raw.bass,
    };
  }
  return ref;
}

export interface NrgRefs {
  bass: MutableRefObject<number>;
  mid: MutableRefObject<number>;
  high: MutableRefObject<number>;
  energy: MutableRefObject<number>;
  smoothBass: MutableRefObject<number>;
  smoothMid: MutableRefObject<number>;
  smoothHigh: MutableRefObject<number>;
  smoothEnergy: MutableRefObject<number>;
  oscBass: MutableRefObject<number>;
  oscMid: MutableRefObject<number>;
  oscHigh: MutableRefObject<number>;
  oscEnergy: MutableRefObject<number>;
  frameCount: MutableRefObject<number>;
  dataArray: MutableRefObject<null>;
}

export function createNrgRefs(): NrgRefs {
  const zero = () => ({ current: 0 });
  return {
    bass: zero(),
    mid: zero(),
    high: zero(),
    energy: zero(),
    smoothBass: zero(),
    smoothMid: zero(),
    smoothHigh: zero(),
    smoothEnergy: zero(),
    oscBass: zero(),
    oscMid: zero(),
    oscHigh: zero(),
    oscEnergy: zero(),
    frameCount: zero(),
    dataArray: { current: null },
  };
}

/** Copies the engine's levels into the references; the lighting values carry `nrgGain`. */
export function refreshNrgRefs(refs: NrgRefs, ctx: AudioEngineContextValue | null): void {
  if (!ctx) return;
  const s = ctx.engine.getState();
  const gain = ctx.nrgGainRef.current;
  refs.bass.current = s.raw.bass;
  refs.mid.current = s.raw.mid;
  refs.high.current = s.raw.high;
  refs.energy.current = s.raw.energy;
  refs.smoothBass.current = s.visual.bass;
  refs.smoothMid.current = s.visual.mid;
  refs.smoothHigh.current = s.visual.high;
  refs.smoothEnergy.current = s.visual.energy;
  refs.oscBass.current = s.osc.bass * gain;
  refs.oscMid.current = s.osc.mid * gain;
  refs.oscHigh.current = s.osc.high * gain;
  refs.oscEnergy.current = s.osc.energy * gain;
  refs.frameCount.current = s.frameCount;
}

/** Level references refreshed in the scene's per-frame callback; use inside the 3D canvas. */
export function useNrgRefs(): NrgRefs {
  const ctx = useContext(AudioEngineContext);
  const refs = useRef<NrgRefs | null>(null);
  if (refs.current === null) refs.current = createNrgRefs();
  const current = refs.current;
  useFrame(() => refreshNrgRefs(current, ctx));
  return current;
}
