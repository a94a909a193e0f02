import type { FlashInput } from './strobeFlashStep';

export interface HueFlashState {
  hue: number;
  opacity: number;
  lastStepMs: number;
}

export function createHueFlashState(): HueFlashState {
  return { hue: 0, opacity: 0, lastStepMs: 0 };
}

export interface HueFlashColour {
  /** Hue, saturation and lightness for the standard HSL conversion, each 0..1. */
  h: number;
  s: number;
  l: number;
}

/** Advances the hue wash by one frame and writes the colour it shows in `out`. */
export function stepHueFlash(st: HueFlashState, i: FlashInput, out: HueFlashColour): void {
  if (i.pulseEnabled && i.kickHit && i.nowMs - st.lastStepMs > 150 && i.kickIntensity > 0.5) {
    st.hue += 0.08 + 0.12 * i.kickIntensity;
    st.opacity = Math.min(0.25, 0.3 * i.kickIntensity);
    st.lastStepMs = i.nowMs;
  }
  st.opacity *= 0.93;
  const h = (st.hue + 0.05 * i.t) % 1;
  out.h = h < 0 ? h + 1 : h;
  out.s = 0.8 + 0.2 * i.bass;
  out.l = 0.5 + 0.2 * i.energy;
}
