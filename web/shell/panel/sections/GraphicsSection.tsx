import type { PerformancePresetName } from '../../../visuals/visualizerParams';
import { PanelSection } from '../../../ui/PanelSection';
import { fieldClass, labelClass } from '../../../ui/fieldStyles';
import { type ControlPanelProps } from '../panelProps';

const PRESETS: readonly [PerformancePresetName, string, string][] = [
  ['performance', 'Performance', 'Lower resolution, no bloom - best for older hardware'],
  ['balanced', 'Balanced', 'Moderate effects with good frame rate'],
  ['quality', 'Quality', 'Full resolution with all effects enabled'],
  ['ultra', 'Ultra', '3x DPR, full-res bloom, 2.5x particles - for Apple Silicon beasts'],
];

export function GraphicsSection({ props }: { props: ControlPanelProps }) {
  const { params, setParam } = props;
  const selected = PRESETS.find(([value]) => value === params.performancePreset);
  return (
    <PanelSection title="Graphics" icon="🖥️">
      <label className={labelClass}>
        Performance Mode
        <select className={fieldClass} value={params.performancePreset}
          onChange={(event) => setParam('performancePreset', event.target.value as PerformancePresetName)}>
          {PRESETS.map(([value, label]) => (
            <option key={value} value={value}>{label}</option>
          ))}
        </select>
      </label>
      {selected && <div className="text-[10px] text-red-300">{selected[2]}</div>}
    </PanelSection>
  );
}
