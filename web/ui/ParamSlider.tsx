import { LearnButton } from './LearnButton';

export interface ParamSliderProps {
  label: string;
  value: number;
  min: number;
  max: number;
  step: number;
  onChange: (value: number) => void;
  onMidiLearn?: () => void;
  midiLearning?: boolean;
}

export function ParamSlider({ label, value, min, max, step, onChange, onMidiLearn, midiLearning = false }: ParamSliderProps) {
  return (
    <div className="block" data-control={label}>
      <span className="flex items-center justify-between text-[10px] font-bold uppercase tracking-widest text-red-400">
        <span>{label}</span>
        <span className="flex items-center gap-1">
          <span className="font-mono text-red-300">{Number(value).toFixed(2)}</span>
          {onMidiLearn && <LearnButton label="M" title="MIDI Learn" active={midiLearning} onClick={onMidiLearn} />}
        </span>
      </span>
      <input
        aria-label={label}
        type="range"
        className="w-full accent-red-600"
        min={min}
        max={max}
        step={step}
        value={value}
        onChange={(event) => onChange(Number(event.target.value))}
      />
    </div>
  );
}
