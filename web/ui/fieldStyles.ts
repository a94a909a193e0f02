// The look every panel field and its label share, in each area's panel section alike.
export const fieldClass =
  'w-full rounded border border-red-700 bg-red-950/60 px-2 py-1 text-xs text-red-300 placeholder-red-800';
export const labelClass = 'block text-[10px] font-bold uppercase tracking-widest text-red-400';
