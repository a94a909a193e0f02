// The announcement's beat pulse: a bass level well above its running average, at most every
// 400 ms, lights the pulse for 100 ms.

export const PULSE_GAP_MS = 400;
export const PULSE_MS = 100;

export interface BassPulseState {
  average: number;
  lastPulseAt: number;
}

export const createBassPulse = (): BassPulseState => ({ average: 0, lastPulseAt: 0 });

/** RMS of the five lowest spectrum bins, 0..1, times the sensitivity. */
export function bassLevel(spectrum: Uint8Array, sensitivity: number): number {
  let sum = 0;
  for (let i = 0; i < 5; i++) {
    const v = (spectrum[i] ?? 0) / 255;
    sum += v * v;
  }
  return Math.sqrt(sum / 5) * sensitivity;
}

/** One step of the detector; true when a pulse starts now. */
export function stepBassPulse(s: BassPulseState, level: number, now: number): boolean {
  s.average = 0.95 * s.average + 0.05 * level;
  if (level > 1.8 * s.average + 0.3 && now - s.lastPulseAt > PULSE_GAP_MS) {
    s.lastPulseAt = now;
    return true;
  }
  return false;
}
