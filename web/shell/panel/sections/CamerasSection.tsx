import { LearnButton } from '../../../ui/LearnButton';
import { PanelButton } from '../../../ui/PanelButton';
import { PanelSection } from '../../../ui/PanelSection';
import { ParamSlider } from '../../../ui/ParamSlider';
import { ParamToggle } from '../../../ui/ParamToggle';
import { fieldClass, labelClass } from '../../../ui/fieldStyles';
import { alwaysLearn, learnProps, type ControlPanelProps, type LearnTarget } from '../panelProps';

export function CamerasSection({ props, learn }: { props: ControlPanelProps; learn: LearnTarget }) {
  const { params, setParam, cameras, toggleWebcam } = props;
  return (
    <PanelSection title="Cameras" icon="📹">
      <div className="flex items-center justify-between">
        <span className={labelClass}>Devices</span>
        <span className="flex gap-1">
          <LearnButton label="⏮" title="MIDI Learn: Previous Camera" active={learn.learning === 'cameraPrev'}
            onClick={alwaysLearn(learn, 'cameraPrev')} />
          <LearnButton label="⏭" title="MIDI Learn: Next Camera" active={learn.learning === 'cameraNext'}
            onClick={alwaysLearn(learn, 'cameraNext')} />
        </span>
      </div>
      <select className={fieldClass} aria-label="Camera" value={params.webcamDeviceId}
        onChange={(event) => setParam('webcamDeviceId', event.target.value)}>
        {cameras.map((c) => (
          <option key={c.deviceId} value={c.deviceId}>{c.label || `Camera ${c.deviceId.slice(0, 8)}`}</option>
        ))}
      </select>
      <div className="flex items-center gap-1">
        <PanelButton onClick={toggleWebcam} active={params.webcamEnabled}>
          {params.webcamEnabled ? '📹 Camera ON' : '📹 Enable Camera'}
        </PanelButton>
        {learn.enabled && (
          <LearnButton label="●" title="MIDI Learn - Toggle Webcam (button)" active={learn.learning === 'webcamEnabled'}
            onClick={() => learn.start('webcamEnabled')} />
        )}
      </div>
      {params.webcamEnabled && (
        <>
          <ParamToggle label="Mirror" checked={params.webcamMirror}
            onChange={(v) => setParam('webcamMirror', v)} {...learnProps(learn, 'webcamMirror')} />
          <ParamToggle label="Pin Top Right" checked={params.webcamPinTopRight}
            onChange={(v) => setParam('webcamPinTopRight', v)} {...learnProps(learn, 'webcamPinTopRight')} />
          <ParamSlider label="Webcam Opacity" value={params.webcamVisibility} min={0} max={1} step={0.01}
            onChange={(v) => setParam('webcamVisibility', v)} {...learnProps(learn, 'webcamVisibility')} />
          <ParamSlider label="Webcam Size" value={params.webcamScale} min={0} max={2.5} step={0.1}
            onChange={(v) => setParam('webcamScale', v)} {...learnProps(learn, 'webcamScale')} />
        </>
      )}
    </PanelSection>
  );
}
