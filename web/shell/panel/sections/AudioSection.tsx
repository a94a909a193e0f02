import { LearnButton } from '../../../ui/LearnButton';
import { PanelSection } from '../../../ui/PanelSection';
import { ParamSlider } from '../../../ui/ParamSlider';
import { fieldClass, labelClass } from '../../../ui/fieldStyles';
import { learnProps, type ControlPanelProps, type LearnTarget } from '../panelProps';
import { sensitivityWord } from '../panelReadouts';
import { CaptureLostReadout } from '../../CaptureLostSign';
import { BeatLamp, DrumMeters, LevelMeters } from './AudioReadouts';

export function AudioSection({ props, learn }: { props: ControlPanelProps; learn: LearnTarget }) {
  const { params, setParam, audioState, changeDevice, beatGridRef, energy } = props;
  return (
    <PanelSection title="Audio" icon="🎚️" onOpenChange={props.onAudioSectionOpen}>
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
      {audioState.captureLost && <CaptureLostReadout />}
      <LevelMeters source={energy} />
      <div className="flex items-center gap-2" data-control="BEAT">
        <span className="text-[10px] font-bold text-red-400">BEAT</span>
        <BeatLamp source={energy} />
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
      <DrumMeters source={energy} beatGridRef={beatGridRef} />
    </PanelSection>
  );
}
