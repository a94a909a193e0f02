import type { ReactNode } from 'react';

export interface LearnButtonProps {
  /** Its face: a short sign; `title` names what it learns. */
  label: ReactNode;
  title: string;
  active: boolean;
  onClick: () => void;
}

/** A small MIDI-learn button, yellow and pulsing while its parameter is being learned. */
export function LearnButton({ label, title, active, onClick }: LearnButtonProps) {
  return (
    <button
      type="button"
      title={title}
      data-learn-active={active}
      onClick={(event) => {
        event.stopPropagation();
        onClick();
      }}
      className={`rounded border px-1 text-[10px] leading-4 ${
        active ? 'animate-pulse border-yellow-400 bg-yellow-400 text-black' : 'border-red-800 text-red-400 hover:bg-red-900'
      }`}
    >
      {label}
    </button>
  );
}
