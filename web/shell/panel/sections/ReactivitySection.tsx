import { PanelSection } from '../../../ui/PanelSection';
import { ParamSlider } from '../../../ui/ParamSlider';
import { ParamToggle } from '../../../ui/ParamToggle';
import { learnProps, type ControlPanelProps, type LearnTarget } from '../panelProps';

const SWITCHES = [
  ['Theme', 'audioReactiveTheme'],
  ['Video', 'audioReactiveVideo'],
  ['Model', 'audioReactiveModel'],
  ['Camera(s)', 'audioReactiveCamera'],
] as const;

export function ReactivitySection({ props, learn }: { props: ControlPanelProps; learn: LearnTarget }) {
  const { params, setParam } = props;
  return (
    <PanelSection title="Reactivity" icon="⚡">
      <ParamSlider label="Sensitivity" value={params.audioSensitivity} min={0} max={5} step={0.01}
        onChange={(v) => setParam('audioSensitivity', v)} {...learnProps(learn, 'audioSensitivity')} />
      <ParamSlider label="Weight" value={params.fullnessWeight} min={0} max={1} step={0.01}
        onChange={(v) => setParam('fullnessWeight', v)} {...learnProps(learn, 'fullnessWeight')} />
      <ParamToggle label="Camera Rotate" checked={params.cameraRotateAroundVideo}
        onChange={(v) => setParam('cameraRotateAroundVideo', v)} {...learnProps(learn, 'cameraRotateAroundVideo')} />
      <div className="grid grid-cols-3 gap-1">
        {(['rotateX', 'rotateY', 'rotateZ'] as const).map((key, i) => (
          <ParamToggle key={key} label={`Rot ${'XYZ'[i]}`} checked={params[key]}
            onChange={(v) => setParam(key, v)} {...learnProps(learn, key)} />
        ))}
      </div>
      {SWITCHES.map(([label, key]) => (
        <ParamToggle key={key} label={label} checked={params[key]}
          onChange={(v) => setParam(key, v)} {...learnProps(learn, key)} />
      ))}
    </PanelSection>
  );
}
