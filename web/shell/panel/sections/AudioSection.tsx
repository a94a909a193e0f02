import { useRef } from 'react';
import { LearnButton } from '../../../ui/LearnButton';
import { PanelSection } from '../../../ui/PanelSection';
import { ParamSlider } from '../../../ui/ParamSlider';
import { fieldClass, labelClass } from '../../../ui/fieldStyles';
import { learnProps, type ControlPanelProps, type LearnTarget, type PanelEnergy } from '../panelProps';
import { beatLampStyle, sensitivityWord, tempoReadout } from '../panelReadouts';

const METERS = [
  ['NRG', 'energy', 'linear-gradient(90deg, #166534, #22c55e)'],
  ['BASS', 'bass', '#dc2626'],
  ['MID', 'mid', '#16a34a'],
  ['HIGH', 'high', '#2563eb'],
] as const;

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

export function AudioSection({ props, learn }: { props: ControlPanelProps; learn: LearnTarget }) {
  const { params, setParam, audioState, changeDevice, beatGridRef, energy } = props;
  // The lamp lights from the rising edge of a kick and decays over the next renders.
  const lamp = useRef({ lastKick: false, kickTime: -Infinity });
  const now = performance.now();
  if (energy.kick && !lamp.current.lastKick) lamp.current.kickTime = now;
  lamp.current.lastKick = energy.kick;
  const tempo = tempoReadout(beatGridRef.current?.bpm, energy.estimatedBPM);
  return (
    <PanelSection title="Audio" icon="🎚️">
      <label className={labelClass}>
        Input Device
        <select
          className={fieldClass}
          value={audioState.currentDeviceId}
          onChange={(event) => changeDevice(event.target.value)}
        >
          {audioState.devices.length === 0 ? (
            <option disabled value="">Detecting devices...</option>
          ) : (
            audioState.devices.map((d) => (
              <option key={d.deviceId} value={d.deviceId}>{d.label}</option>
            ))
          )}
        </select>
      </label>
      <ParamSlider label="NRG Gain" value={params.nrgGain} min={0} max={5} step={0.01}
        onChange={(v) => setParam('nrgGain', v)} {...learnProps(learn, 'nrgGain')} />
      <div className="space-y-1">
        {METERS.map(([label, key, fill]) => {
          const level = (energy as PanelEnergy)[key];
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
      <div className="flex items-center gap-2" data-control="BEAT">
        <span className="text-[10px] font-bold text-red-400">BEAT</span>
        <span className="inline-block h-3 w-3 rounded-full" data-testid="beat-lamp" style={beatLampStyle(now, lamp.current.kickTime)} />
        <input
          type="range"
          className="flex-1 accent-red-600"
          min={0}
          max={5}
          step={0.5}
          value={params.beatSensitivity}
          title={`Beat Sensitivity: ${params.beatSensitivity} (${sensitivityWord(params.beatSensitivity)})`}
          onChange={(event) => setParam('beatSensitivity', Number(event.target.value))}
        />
        <span className="text-[10px] text-red-300">{params.beatSensitivity}</span>
        {learn.enabled && (
          <LearnButton label="●" title="MIDI Learn" active={learn.learning === 'beatSensitivity'}
            onClick={() => learn.start('beatSensitivity')} />
        )}
      </div>
      <ThresholdBar label="KICK" color="#fb923c" envelope={energy.kickEnvelope} threshold={energy.kickThreshold}
        on="#f97316" off="#7c2d12" />
      <ThresholdBar label="TRANS" color="#22d3ee" envelope={energy.clickEnvelope} threshold={energy.clickThreshold}
        on="#06b6d4" off="#164e63" />
      {tempo !== '' && <div className="text-center text-sm font-bold text-red-400" data-testid="tempo">{tempo}</div>}
    </PanelSection>
  );
}
