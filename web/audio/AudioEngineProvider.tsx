import { createContext, useEffect, useRef, useState, type MutableRefObject, type ReactNode } from 'react';
import { invoke, isNativeHost } from '../host/host';
import { AudioEngine, type AudioEngineState, type PartialEngineConfig } from './AudioEngine';
import { DEFAULT_BEAT_GRID, type AudioState, type BeatGrid } from './types';

export interface AudioEngineContextValue {
  engine: AudioEngine;
  /** Current engine state, refreshed every frame. */
  engineState: MutableRefObject<AudioEngineState>;
  nrgGainRef: MutableRefObject<number>;
  beatGridRef: MutableRefObject<BeatGrid>;
}

export const AudioEngineContext = createContext<AudioEngineContextValue | null>(null);

export interface AudioEngineProviderProps {
  audioState?: AudioState | null;
  beatGridRef?: MutableRefObject<BeatGrid>;
  /** The master deck's beat in the measure, 0 without one. */
  beatInMeasure?: number;
  isPlaying?: boolean;
  sensitivity?: number;
  fullnessWeight?: number;
  nrgGain?: number;
  beatSensitivity?: number;
  engineConfig?: PartialEngineConfig;
  /**
   * While true (the start cover hides the scene) the engine is not run: nothing reads it then,
   * and a frame request every frame keeps the web view composing the page for nothing.
   */
  paused?: boolean;
  children?: ReactNode;
}

/** Owns one audio engine and runs it once per animation frame for its whole life, unless paused. */
export function AudioEngineProvider({
  audioState = null,
  beatGridRef,
  beatInMeasure = 0,
  isPlaying = true,
  sensitivity = 1,
  fullnessWeight = 0.5,
  nrgGain = 1,
  beatSensitivity = 4.5,
  engineConfig,
  paused = false,
  children,
}: AudioEngineProviderProps) {
  const [engine] = useState(() => new AudioEngine({ ...engineConfig, sensitivity, fullnessWeight }));
  const engineState = useRef(engine.getState());
  const nrgGainRef = useRef(nrgGain);
  const ownBeatGrid = useRef<BeatGrid>({ ...DEFAULT_BEAT_GRID });

  // The frame loop reads these at run time, so prop changes never restart it.
  const audioRef = useRef(audioState);
  const beatRef = useRef(beatInMeasure);
  const playingRef = useRef(isPlaying);
  audioRef.current = audioState;
  beatRef.current = beatInMeasure;
  playingRef.current = isPlaying;
  nrgGainRef.current = nrgGain;

  useEffect(() => {
    engine.setSensitivity(sensitivity);
    engine.setFullnessWeight(fullnessWeight);
    engine.setBeatSensitivity(beatSensitivity);
    if (isNativeHost()) invoke('set_beat_sensitivity', { sensitivity: beatSensitivity }).catch(() => {});
  }, [engine, sensitivity, fullnessWeight, beatSensitivity]);

  // Disposal waits one task: React's development double-mount runs cleanup and setup back to
  // back, and disposing there would strand readers holding the first state objects.
  const pendingDispose = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => {
    if (pendingDispose.current) clearTimeout(pendingDispose.current);
    pendingDispose.current = null;
    return () => {
      pendingDispose.current = setTimeout(() => {
        pendingDispose.current = null;
        engine.dispose();
        engineState.current = engine.getState();
      }, 0);
    };
  }, [engine]);

  useEffect(() => {
    if (paused) return;
    let request = 0;
    const frame = (time: number) => {
      engine.setBeatPosition(beatRef.current, playingRef.current);
      const a = audioRef.current;
      engine.update(
        a?.analyser ?? null,
        a?.dataArray ?? null,
        time,
        a?.beatAnalyser ?? null,
        a?.beatDataArray ?? null,
        a?.clickAnalyser ?? null,
        a?.clickDataArray ?? null,
      );
      engineState.current = engine.getState();
      request = requestAnimationFrame(frame);
    };
    request = requestAnimationFrame(frame);
    return () => cancelAnimationFrame(request);
  }, [engine, paused]);

  const value = useRef<AudioEngineContextValue | null>(null);
  if (value.current === null || value.current.beatGridRef !== (beatGridRef ?? ownBeatGrid)) {
    value.current = { engine, engineState, nrgGainRef, beatGridRef: beatGridRef ?? ownBeatGrid };
  }

  return <AudioEngineContext.Provider value={value.current}>{children}</AudioEngineContext.Provider>;
}
