import { useContext, useRef } from 'react';
import { useFrame } from '@react-three/fiber';
import { AudioEngineContext } from '../../audio/AudioEngineProvider';
import { createReporterMemory, remember, reportedLevel, shouldReport, type DrumState } from './energyReporter';

export type EnergyUpdate = (energy: number, bass: number, mid: number, high: number, drums: DrumState) => void;

/**
 * Reports the lighting levels and drum state from the scene's frame loop when they are worth
 * it; draws nothing. Reads the engine's state of the same frame.
 */
export function OscEnergyReporter({ onEnergyUpdate, now = () => performance.now() }: { onEnergyUpdate?: EnergyUpdate; now?: () => number }) {
  const ctx = useContext(AudioEngineContext);
  const memory = useRef(createReporterMemory());
  const report = useRef(onEnergyUpdate);
  report.current = onEnergyUpdate;
  const clock = useRef(now);
  clock.current = now;

  useFrame(() => {
    const send = report.current;
    if (!send || !ctx) return;
    const state = ctx.engine.getState();
    const g = ctx.nrgGainRef.current;
    const E = reportedLevel(state.osc.energy, g);
    const B = reportedLevel(state.osc.bass, g);
    const M = reportedLevel(state.osc.mid, g);
    const H = reportedLevel(state.osc.high, g);
    const beat = state.beat;
    const t = clock.current();
    if (!shouldReport(memory.current, E, B, M, H, beat.kickHit, beat.kickIntensity, t)) return;
    send(E, B, M, H, {
      kick: beat.kickHit,
      kickIntensity: beat.kickIntensity,
      kickEnvelope: beat.kickEnvelope,
      clickEnvelope: beat.clickEnvelope,
      kickThreshold: beat.kickThreshold,
      clickThreshold: beat.clickThreshold,
      estimatedBPM: beat.estimatedBPM,
    });
    remember(memory.current, E, B, M, H, beat.kickIntensity, t);
  });
  return null;
}
