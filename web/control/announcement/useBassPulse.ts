import { useEffect, useRef, useState } from 'react';
import type { AudioState } from '../../audio/types';
import { bassLevel, createBassPulse, PULSE_MS, stepBassPulse } from './bassPulse';

/** The pulse flag, driven from the audio spectrum every second animation frame while active. */
export function useBassPulse(audioState: AudioState | null | undefined, active: boolean, sensitivity: number): boolean {
  const [pulsing, setPulsing] = useState(false);
  const sens = useRef(sensitivity);
  sens.current = sensitivity;
  const analyser = audioState?.analyser ?? null;
  const spectrum = audioState?.dataArray ?? null;
  const on = active && analyser !== null && spectrum !== null;

  useEffect(() => {
    if (!on || !spectrum) {
      setPulsing(false);
      return;
    }
    const s = createBassPulse();
    let frame = 0;
    let raf = 0;
    let clear: ReturnType<typeof setTimeout> | null = null;
    const loop = () => {
      raf = requestAnimationFrame(loop);
      if (++frame % 2 !== 0) return;
      if (stepBassPulse(s, bassLevel(spectrum, sens.current), performance.now())) {
        setPulsing(true);
        if (clear) clearTimeout(clear);
        clear = setTimeout(() => setPulsing(false), PULSE_MS);
      }
    };
    raf = requestAnimationFrame(loop);
    return () => {
      cancelAnimationFrame(raf);
      if (clear) clearTimeout(clear);
      setPulsing(false);
    };
  }, [on, spectrum]);

  return on && pulsing;
}
