// The strobe's per-frame rule, apart from three.js so the flash budget can be checked directly.
// State lives in one mutable object with a fixed ring for the energy history: no allocation per frame.

export const STROBE_HISTORY = 60;

export interface StrobeFlashState {
  level: number;
  tint: number;
  lastFlashMs: number;
  history: Float64Array;
  count: number;
  head: number;
}

export interface FlashInput {
  pulseEnabled: boolean;
  energy: number;
  bass: number;
  kickHit: boolean;
  kickIntensity: number;
  nowMs: number;
  t: number;
}

export function createStrobeFlashState(): StrobeFlashState {
  return { level: 0, tint: 0, lastFlashMs: 0, history: new Float64Array(STROBE_HISTORY), count: 0, head: 0 };
}

function pushEnergy(s: StrobeFlashState, e: number): number {
  s.history[s.head] = e;
  s.head = (s.head + 1) % STROBE_HISTORY;
  if (s.count < STROBE_HISTORY) s.count++;
  let sum = 0;
  for (let i = 0; i < s.count; i++) sum += s.history[i];
  return sum / s.count;
}

/** Advances the strobe by one frame; the level and tint left in `s` are what the frame draws. */
export function stepStrobeFlash(s: StrobeFlashState, i: FlashInput): void {
  const mean = pushEnergy(s, i.energy);
  // A drop: a strong kick right after a quiet passage gets the brighter, warm flash.
  const drop = mean < 0.15 && i.energy > 0.4 && i.kickHit && i.kickIntensity > 0.7;
  if (i.pulseEnabled && i.kickHit && i.nowMs - s.lastFlashMs > 200) {
    if (drop) {
      s.level = 0.9;
      s.tint = 1;
      s.lastFlashMs = i.nowMs;
    } else if (i.kickIntensity > 0.8) {
      s.level = Math.min(0.4, 0.5 * i.kickIntensity);
      s.lastFlashMs = i.nowMs;
    }
  }
  s.level *= 0.88;
  s.tint *= 0.96;
}

/** The strobe plane's colour for a warm tint: white at 0, amber at 1. */
export function strobeColour(tint: number, out: { r: number; g: number; b: number }): void {
  out.r = 1;
  out.g = 1 - 0.3 * tint;
  out.b = 1 - 0.5 * tint;
}

/** Flash planes are drawn only while they would add something visible. */
export const FLASH_VISIBLE_ABOVE = 0.01;
