// The Audio section's live readouts. Each subscribes to the energy reports itself, so that a
// report (up to one a frame) redraws these few elements and not the panel around them: a
// re-rendered panel rewrites every input's attributes, and the web view then repaints the
// panel over the live picture on each frame, a quarter of the frame rate in software.
import { useRef, useSyncExternalStore, type MutableRefObject } from 'react';
import type { BeatGrid } from '../../../audio/types';
import type { PanelEnergy, PanelEnergySource } from '../panelProps';
import { beatLampStyle, tempoReadout } from '../panelReadouts';

const METERS = [
  ['NRG', 'energy', 'linear-gradient(90deg, #166534, #22c55e)'],
  ['BASS', 'bass', '#dc2626'],
  ['MID', 'mid', '#16a34a'],
  ['HIGH', 'high', '#2563eb'],
] as const;

function usePanelEnergy(source: PanelEnergySource): PanelEnergy {
  return useSyncExternalStore(source.subscribeReport, source.getReport);
}

export function LevelMeters({ source }: { source: PanelEnergySource }) {
  const energy = usePanelEnergy(source);
  return (
    <div className="space-y-1">
      {METERS.map(([label, key, fill]) => {
        const level = energy[key];
        return (
          <div key={label} className="flex items-center gap-2" data-meter={label}>
            <span className="w-10 text-[10px] font-bold text-red-400">{label}</span>
            <div className="h-1.5 flex-1 rounded bg-red-950">
              <div className="h-full rounded" style={{ width: `${Math.min(100, level)}%`, background: fill }} />
            </div>
            {label === 'NRG' && (
              <span className="w-8 text-right text-[10px] text-red-300">{Math.round(Math.min(100, level))}%</span>
            )}
          </div>
        );
      })}
    </div>
  );
}

/** Lights from the rising edge of a kick and decays over the next reports. */
export function BeatLamp({ source }: { source: PanelEnergySource }) {
  const { kick } = usePanelEnergy(source);
  const lamp = useRef({ lastKick: false, kickTime: -Infinity });
  const now = performance.now();
  if (kick && !lamp.current.lastKick) lamp.current.kickTime = now;
  lamp.current.lastKick = kick;
  return <span className="inline-block h-3 w-3 rounded-full" data-testid="beat-lamp" style={beatLampStyle(now, lamp.current.kickTime)} />;
}

function ThresholdBar({ label, color, envelope, threshold, on, off }: {
  label: string; color: string; envelope: number; threshold: number; on: string; off: string;
}) {
  return (
    <div className="flex items-center gap-2" data-meter={label}>
      <span className="w-10 text-[10px] font-bold" style={{ color }}>{label}</span>
      <div className="relative h-2 flex-1 rounded bg-red-950">
        <div
          className="h-full rounded"
          style={{ width: `${Math.min(100, 100 * envelope)}%`, background: envelope > threshold ? on : off }}
        />
        <div className="absolute top-0 h-full w-px bg-yellow-300" style={{ left: `${Math.min(100, 100 * threshold)}%` }} />
      </div>
    </div>
  );
}

/** The kick and transient envelopes against their thresholds, and the tempo line. */
export function DrumMeters({ source, beatGridRef }: { source: PanelEnergySource; beatGridRef: MutableRefObject<BeatGrid> }) {
  const energy = usePanelEnergy(source);
  const tempo = tempoReadout(beatGridRef.current?.bpm, energy.estimatedBPM);
  return (
    <>
      <ThresholdBar label="KICK" color="#fb923c" envelope={energy.kickEnvelope} threshold={energy.kickThreshold}
        on="#f97316" off="#7c2d12" />
      <ThresholdBar label="TRANS" color="#22d3ee" envelope={energy.clickEnvelope} threshold={energy.clickThreshold}
        on="#06b6d4" off="#164e63" />
      {tempo !== '' && <div className="text-center text-sm font-bold text-red-400" data-testid="tempo">{tempo}</div>}
    </>
  );
}
