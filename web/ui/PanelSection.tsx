import { useEffect, useRef, useState, type ReactNode } from 'react';

export interface PanelSectionProps {
  title: string;
  icon: string;
  defaultOpen?: boolean;
  badge?: string | number;
  accentColor?: string;
  /** Told whether the body shows, first when mounted and then on each toggle. */
  onOpenChange?: (open: boolean) => void;
  children: ReactNode;
}

// The emoji-presentation selector is left out of the icon: the served colour emoji font comes in
// parts, and WebKit finds no font for a pictograph followed by U+FE0F when that pictograph's
// part lacks the selector, drawing an empty box where the bare pictograph draws in colour.
const iconGlyphs = (icon: string) => icon.replace(/\uFE0F/g, '');

// The emoji font comes first for the icon alone: the monospaced text fonts also have a few of the
// pictographs (⚡, ⚛) and, ahead of it, would draw those as narrow plain glyphs in the panel's red,
// their titles starting left of the others.
const ICON_FONT = '"Noto Color Emoji", monospace';

/** A collapsible group of controls; its body stays mounted while closed. */
export function PanelSection({ title, icon, defaultOpen = false, badge, accentColor = 'red', onOpenChange, children }: PanelSectionProps) {
  const [open, setOpen] = useState(defaultOpen);
  const tell = useRef(onOpenChange);
  tell.current = onOpenChange;
  useEffect(() => tell.current?.(open), [open]);
  return (
    <section className="border-b border-red-900/40 py-1" data-section={title} data-open={open}>
      <button
        type="button"
        className="flex w-full items-center gap-2 py-2 text-left text-xs font-bold uppercase tracking-widest"
        style={{ color: accentColor }}
        onClick={() => setOpen((o) => !o)}
        aria-expanded={open}
      >
        <span className="opacity-60" style={{ fontFamily: ICON_FONT }} data-testid="section-icon">
          {iconGlyphs(icon)}
        </span>
        <span className="flex-1">{title}</span>
        {badge !== undefined && (
          <span className="rounded-full bg-red-900/60 px-2 text-[10px] text-red-200" data-testid="section-badge">
            {badge}
          </span>
        )}
        <span className="transition-transform duration-200" style={{ transform: open ? 'rotate(180deg)' : 'none' }}>
          ▾
        </span>
      </button>
      <div
        className="overflow-hidden transition-all duration-200"
        style={{ maxHeight: open ? 2000 : 0, opacity: open ? 1 : 0 }}
        aria-hidden={!open}
      >
        <div className="space-y-3 pb-3">{children}</div>
      </div>
    </section>
  );
}
