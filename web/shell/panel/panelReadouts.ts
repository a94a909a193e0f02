import type { CSSProperties } from 'react';

/** The tempo line: the beat grid's tempo, else the engine's estimate marked with "~", else nothing. */
export function tempoReadout(gridBpm: number | undefined, estimatedBpm: number): string {
  const grid = typeof gridBpm === 'number' && gridBpm > 0 ? gridBpm : 0;
  const tempo = grid > 0 ? grid : estimatedBpm;
  if (!(tempo > 0)) return '';
  return `${grid > 0 ? '' : '~'}${Math.round(tempo)} BPM`;
}

export function sensitivityWord(value: number): string {
  if (value >= 4) return 'High';
  if (value <= 1.5) return 'Low';
  return 'Normal';
}

const DARK_LAMP: CSSProperties = { background: 'rgba(80, 20, 20, 0.5)', boxShadow: 'none', transform: 'scale(1)' };

/** The beat lamp: flashes on a kick and fades with a 150 ms time constant. */
export function beatLampStyle(now: number, kickTime: number): CSSProperties {
  const r = Math.exp(-(now - kickTime) / 150);
  if (!(r > 0.1)) return DARK_LAMP;
  return {
    background: `rgb(255, ${Math.round(100 - 100 * r)}, 0)`,
    opacity: 0.6 + 0.4 * r,
    boxShadow: `0 0 ${8 + 12 * r}px rgba(249, 115, 22, ${0.5 + 0.5 * r})`,
    transform: `scale(${1 + 0.3 * r})`,
  };
}
