// The per-frame throttle that decides when the lighting levels are worth reporting: on every
// kick, on a move of more than 0.25 points, when energy or bass falls through 1, on a real
// change of kick strength, and at least every 500 ms.

export const OSC_CHANGE_THRESHOLD = 0.25;
const SILENCE_EDGE = 1;
const KICK_INTENSITY_FLOOR = 0.1;
const KICK_INTENSITY_STEP = 0.05;
const HEARTBEAT_MS = 500;

export interface DrumState {
  kick: boolean;
  kickIntensity: number;
  kickEnvelope: number;
  clickEnvelope: number;
  kickThreshold: number;
  clickThreshold: number;
  estimatedBPM: number;
}

export interface ReporterMemory {
  energy: number;
  bass: number;
  mid: number;
  high: number;
  kickIntensity: number;
  lastAt: number;
}

export const createReporterMemory = (): ReporterMemory => ({ energy: 0, bass: 0, mid: 0, high: 0, kickIntensity: 0, lastAt: 0 });

/**
 * A reported level: the lighting-smoothed level (0..1) times 100 and the gain, capped at 100.
 * The gain is applied here and nowhere else.
 */
export function reportedLevel(level: number, gain: number): number {
  return Math.min(100, 100 * level * gain);
}

export function shouldReport(m: ReporterMemory, E: number, B: number, M: number, H: number, kick: boolean, kickIntensity: number, now: number): boolean {
  if (kick) return true;
  const t = OSC_CHANGE_THRESHOLD;
  if (Math.abs(E - m.energy) > t || Math.abs(B - m.bass) > t || Math.abs(M - m.mid) > t || Math.abs(H - m.high) > t) return true;
  if ((m.energy > SILENCE_EDGE && E < SILENCE_EDGE) || (m.bass > SILENCE_EDGE && B < SILENCE_EDGE)) return true;
  if (kickIntensity > KICK_INTENSITY_FLOOR && Math.abs(kickIntensity - m.kickIntensity) > KICK_INTENSITY_STEP) return true;
  return now - m.lastAt >= HEARTBEAT_MS;
}

export function remember(m: ReporterMemory, E: number, B: number, M: number, H: number, kickIntensity: number, now: number): void {
  m.energy = E;
  m.bass = B;
  m.mid = M;
  m.high = H;
  m.kickIntensity = kickIntensity;
  m.lastAt = now;
}
