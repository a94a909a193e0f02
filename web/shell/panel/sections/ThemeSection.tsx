import { LearnButton } from '../../../ui/LearnButton';
import { PanelSection } from '../../../ui/PanelSection';
import { ParamSlider } from '../../../ui/ParamSlider';
import { fieldClass } from '../../../ui/fieldStyles';
import { learnProps, type ControlPanelProps, type LearnTarget } from '../panelProps';

const THEME_LEARN = [
  ['◄●', 'MIDI Learn - Previous Theme (button)', 'themeDown'],
  ['◎', 'MIDI Learn - Theme Encoder (infinite knob)', 'themeEncoder'],
  ['●►', 'MIDI Learn - Next Theme (button)', 'themeUp'],
] as const;

export function ThemeSection({ props, learn }: { props: ControlPanelProps; learn: LearnTarget }) {
  const { params, setParam, themes, selectTheme } = props;
  const current = themes.find((t) => t.id === params.currentTheme);
  return (
    <PanelSection title="Theme" icon="🎨">
      {learn.enabled && (
        <div className="flex gap-1">
          {THEME_LEARN.map(([label, title, parameter]) => (
            <LearnButton key={parameter} label={label} title={title} active={learn.learning === parameter}
              onClick={() => learn.start(parameter)} />
          ))}
        </div>
      )}
      <select className={fieldClass} value={params.currentTheme} aria-label="Theme"
        onChange={(event) => {
          const theme = themes.find((t) => t.id === event.target.value);
          if (theme) selectTheme(theme);
        }}>
        {themes.map((theme, i) => (
          <option key={theme.id} value={theme.id}>{`${i + 1}. ${theme.name}`}</option>
        ))}
      </select>
      {current && <div className="text-[10px] text-red-300" data-testid="theme-description">{current.description}</div>}
      <ParamSlider label="Count" value={params.particleCount} min={100} max={5000} step={100}
        onChange={(v) => setParam('particleCount', v)} {...learnProps(learn, 'particleCount')} />
      <ParamSlider label="Width" value={params.cymaticWidth} min={0.5} max={5} step={0.1}
        onChange={(v) => setParam('cymaticWidth', v)} {...learnProps(learn, 'cymaticWidth')} />
      <ParamSlider label="Cymatic Visibility" value={params.cymaticVisibility} min={0} max={1} step={0.01}
        onChange={(v) => setParam('cymaticVisibility', v)} {...learnProps(learn, 'cymaticVisibility')} />
      <ParamSlider label="Cymatic Size" value={params.cymaticScale} min={0.1} max={5} step={0.1}
        onChange={(v) => setParam('cymaticScale', v)} {...learnProps(learn, 'cymaticScale')} />
    </PanelSection>
  );
}
