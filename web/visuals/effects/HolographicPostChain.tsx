import { useEffect, useLayoutEffect, useMemo, useRef } from 'react';
import { useThree } from '@react-three/fiber';
import { NoToneMapping } from 'three';
import { useKick, useNrgSnapshot } from '../../audio/audioEngineHooks';
import { QualityPresets, type GraphicsPreset } from '../qualityPresets';
import type { VisualizerParams } from '../visualizerParams';
import { applyHolographicValues, createHolographicComposer, createHolographicEffects } from './holographicComposer';
import {
  createHolographicChainState,
  createHolographicChainValues,
  stepHolographicChain,
  type HolographicChainInput,
} from './holographicChainStep';
import { useSceneFrame } from '../scene/useSceneFrame';

export interface HolographicPostChainProps {
  params: VisualizerParams;
}

/** Bloom, chromatic aberration, vignette, film noise, scanlines and kick glitches over the frame. */
export function HolographicPostChain({ params }: HolographicPostChainProps) {
  const preset = QualityPresets[params.performancePreset];
  if (!preset?.postProcessing) return null;
  return <Chain params={params} preset={preset} />;
}

// Drawing after every other per-frame callback makes the chain the one that renders the frame.
const DRAW_PRIORITY = 1;

function Chain({ params, preset }: { params: VisualizerParams; preset: GraphicsPreset }) {
  const paramsRef = useRef(params);
  paramsRef.current = params;
  const nrg = useNrgSnapshot();
  const kick = useKick();
  const gl = useThree((s) => s.gl);
  const scene = useThree((s) => s.scene);
  const camera = useThree((s) => s.camera);
  const size = useThree((s) => s.size);
  const dpr = useThree((s) => s.viewport.dpr);

  const { bloomEnabled, bloomResolution, bloomLevels } = preset;
  const chain = useMemo(() => {
    const effects = createHolographicEffects({ bloomEnabled, bloomResolution, bloomLevels });
    return { effects, composer: createHolographicComposer(gl, scene, camera, effects) };
  }, [gl, scene, camera, bloomEnabled, bloomResolution, bloomLevels]);
  useEffect(() => () => chain.composer.dispose(), [chain]);
  useEffect(() => chain.composer.setSize(size.width, size.height, false), [chain, size, dpr]);

  useLayoutEffect(() => {
    const previous = gl.toneMapping;
    gl.toneMapping = NoToneMapping;
    return () => {
      gl.toneMapping = previous;
    };
  }, [gl]);

  const state = useRef(createHolographicChainState());
  const values = useRef(createHolographicChainValues());
  const input = useRef<HolographicChainInput>({
    pulseEnabled: false,
    kickHit: false,
    kickIntensity: 0,
    nowMs: 0,
    bass: 0,
    mid: 0,
    high: 0,
    energy: 0,
    intensity: 0,
    random: Math.random,
  });

  useSceneFrame((_, dt) => {
    const p = paramsRef.current;
    const levels = nrg.current.nrg;
    const i = input.current;
    i.pulseEnabled = p.pulseEnabled;
    i.kickHit = kick.hit;
    i.kickIntensity = kick.intensity;
    i.nowMs = performance.now();
    i.bass = levels.bass;
    i.mid = levels.mid;
    i.high = levels.high;
    i.energy = levels.energy;
    i.intensity = p.holographicIntensity;
    stepHolographicChain(state.current, i, values.current);
    applyHolographicValues(chain.effects, values.current, Math.random);
    chain.composer.render(dt);
  }, DRAW_PRIORITY);

  return null;
}
