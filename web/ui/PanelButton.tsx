import type { CSSProperties, ReactNode } from 'react';

export interface PanelButtonProps {
  onClick: () => void;
  children: ReactNode;
  style?: CSSProperties;
  /** Drawn with a green tint while the feature it switches is on. */
  active?: boolean;
  title?: string;
}

export function PanelButton({ onClick, children, style, active = false, title }: PanelButtonProps) {
  return (
    <button
      type="button"
      title={title}
      onClick={onClick}
      style={style}
      data-active={active}
      className={`w-full rounded border px-3 py-2 font-mono text-xs font-bold uppercase transition-all duration-200 hover:bg-red-600 hover:text-black hover:shadow-[0_0_12px_rgba(220,38,38,0.8)] ${
        active ? 'border-green-600 bg-green-950/60 text-green-400' : 'border-red-600 bg-black text-red-500'
      }`}
    >
      {children}
    </button>
  );
}
