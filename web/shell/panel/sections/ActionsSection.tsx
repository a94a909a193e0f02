import { FullscreenIcon } from '../../../ui/FullscreenIcon';
import { LearnButton } from '../../../ui/LearnButton';
import { PanelButton } from '../../../ui/PanelButton';
import { PanelSection } from '../../../ui/PanelSection';
import { labelClass } from '../../../ui/fieldStyles';
import { type ControlPanelProps, type LearnTarget } from '../panelProps';

const MIDI_ACTIONS = [
  ['Fullscreen', <FullscreenIcon />, 'fullscreen'],
  ['HUD/PiP', '📺', 'hudPip'],
  ['Theme Preview Encoder', '🎨◎', 'themePreviewEncoder'],
  ['Apply Theme Preview', '🎨✓', 'themePreviewSelect'],
  ['Video Preview Encoder', '🎬◎', 'videoPreviewEncoder'],
  ['Apply Video Preview', '🎬✓', 'videoPreviewSelect'],
] as const;

export function ActionsSection({ props, learn }: { props: ControlPanelProps; learn: LearnTarget }) {
  const { isFullscreen, toggleFullscreen, hudOpen, toggleHud } = props;
  return (
    <PanelSection title="Actions" icon="🎛️">
      <div className="flex gap-2">
        <PanelButton onClick={toggleFullscreen}>
          <FullscreenIcon /> {isFullscreen ? 'Exit Full' : 'Fullscreen'}
        </PanelButton>
        <PanelButton onClick={toggleHud} active={hudOpen}>{hudOpen ? '📺 Close HUD' : '📺 HUD'}</PanelButton>
      </div>
      {learn.enabled && (
        <>
          <div className={labelClass}>MIDI Actions</div>
          <div className="grid grid-cols-4 gap-1">
            {MIDI_ACTIONS.map(([title, label, parameter]) => (
              <LearnButton key={parameter} title={title} label={label} active={learn.learning === parameter}
                onClick={() => learn.start(parameter)} />
            ))}
          </div>
        </>
      )}
      <div className="text-center text-[10px] text-red-700">Press &apos;H&apos; to toggle UI</div>
    </PanelSection>
  );
}
