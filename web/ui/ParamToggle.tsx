import { LearnButton } from './LearnButton';

export interface ParamToggleProps {
  label: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
  onMidiLearn?: () => void;
  midiLearning?: boolean;
}

export function ParamToggle({ label, checked, onChange, onMidiLearn, midiLearning = false }: ParamToggleProps) {
  return (
    <div className="flex items-center gap-2 rounded border border-red-900/50 px-2 py-1" data-control={label}>
      <span
        className="flex-1 cursor-pointer text-[10px] font-bold uppercase tracking-widest text-red-400"
        onClick={() => onChange(!checked)}
      >
        {label}
      </span>
      {onMidiLearn && <LearnButton label="M" title="MIDI Learn" active={midiLearning} onClick={onMidiLearn} />}
      <button
        type="button"
        role="switch"
        aria-checked={checked}
        aria-label={label}
        onClick={(event) => {
          event.preventDefault();
          event.stopPropagation();
          onChange(!checked);
        }}
        className={`relative h-4 w-8 rounded-full transition-colors ${checked ? 'bg-red-600' : 'bg-gray-800'}`}
      >
        <span
          className="absolute top-0.5 h-3 w-3 rounded-full bg-white transition-all"
          style={{ left: checked ? '1.1rem' : '0.15rem' }}
        />
      </button>
    </div>
  );
}
