import { PanelSection } from '../../../ui/PanelSection';
import { ParamSlider } from '../../../ui/ParamSlider';
import { learnProps, type ControlPanelProps, type LearnTarget } from '../panelProps';

export function PositionSection({ props, learn }: { props: ControlPanelProps; learn: LearnTarget }) {
  const { params, setParam } = props;
  return (
    <PanelSection title="Position" icon="📍">
      <ParamSlider label="Video X Pos" value={params.videoXPosition} min={-10} max={10} step={0.1}
        onChange={(v) => setParam('videoXPosition', v)} {...learnProps(learn, 'videoXPosition')} />
      <ParamSlider label="Video Y Pos" value={params.videoYPosition} min={-5} max={5} step={0.1}
        onChange={(v) => setParam('videoYPosition', v)} {...learnProps(learn, 'videoYPosition')} />
      <ParamSlider label="Video Z Pos" value={params.videoZPosition} min={-10} max={10} step={0.1}
        onChange={(v) => setParam('videoZPosition', v)} {...learnProps(learn, 'videoZPosition')} />
    </PanelSection>
  );
}
