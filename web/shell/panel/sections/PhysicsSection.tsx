import { PanelSection } from '../../../ui/PanelSection';
import { ParamSlider } from '../../../ui/ParamSlider';
import { learnProps, type ControlPanelProps, type LearnTarget } from '../panelProps';

export function PhysicsSection({ props, learn }: { props: ControlPanelProps; learn: LearnTarget }) {
  const { params, setParam } = props;
  return (
    <PanelSection title="Physics" icon="⚛️">
      <ParamSlider label="Freq Scale" value={params.frequencyScale} min={0.1} max={10} step={0.1}
        onChange={(v) => setParam('frequencyScale', v)} {...learnProps(learn, 'frequencyScale')} />
      <ParamSlider label="Complexity" value={params.complexity} min={0.1} max={5} step={0.1}
        onChange={(v) => setParam('complexity', v)} {...learnProps(learn, 'complexity')} />
    </PanelSection>
  );
}
