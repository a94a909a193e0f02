// The post chain's per-frame values, apart from the effect library so the formulas and the
// glitch spacing can be checked directly.

export interface HolographicChainState {
  kickGlow: number;
  glitch: boolean;
  /** Milliseconds of glitch budget left; a new glitch waits until it is used up. */
  glitchBudget: number;
  lastKickMs: number;
}

export interface HolographicChainInput {
  pulseEnabled: boolean;
  kickHit: boolean;
  kickIntensity: number;
  nowMs: number;
  bass: number;
  mid: number;
  high: number;
  energy: number;
  /** `holographicIntensity`: scales every continuous effect, never the glitch. */
  intensity: number;
  random: () => number;
}

export interface HolographicChainValues {
  chromaticX: number;
  chromaticY: number;
  bloomIntensity: number;
  bloomThreshold: number;
  vignetteOffset: number;
  vignetteDarkness: number;
  noiseOpacity: number;
  scanlineOpacity: number;
  glitch: boolean;
}

export function createHolographicChainState(): HolographicChainState {
  return { kickGlow: 0, glitch: false, glitchBudget: 0, lastKickMs: 0 };
}

export function createHolographicChainValues(): HolographicChainValues {
  return {
    chromaticX: 0.001,
    chromaticY: 0.001,
    bloomIntensity: 0.6,
    bloomThreshold: 0.3,
    vignetteOffset: 0.3,
    vignetteDarkness: 0.5,
    noiseOpacity: 0,
    scanlineOpacity: 0,
    glitch: false,
  };
}

const GLITCH_BUDGET_MS = 200;
const GLITCH_STEP_MS = 16;
// Below this the glitch leaves the picture: three frames after a 200 ms budget at 16 per frame.
const GLITCH_SHOWN_ABOVE_MS = 150;

/** Advances the chain by one frame and writes the values the effects get in this frame. */
export function stepHolographicChain(s: HolographicChainState, i: HolographicChainInput, out: HolographicChainValues): void {
  if (i.pulseEnabled && i.kickHit && i.nowMs - s.lastKickMs > 150) {
    s.lastKickMs = i.nowMs;
    if (i.kickIntensity > 0.6) s.kickGlow = Math.min(1, 0.8 * i.kickIntensity);
    if (i.kickIntensity > 0.7 && s.glitchBudget <= 0 && i.random() > 0.6) {
      s.glitch = true;
      s.glitchBudget = GLITCH_BUDGET_MS;
    }
  }
  s.kickGlow *= 0.85;
  if (s.glitchBudget > 0) s.glitchBudget -= GLITCH_STEP_MS;
  if (s.glitch && s.glitchBudget < GLITCH_SHOWN_ABOVE_MS) s.glitch = false;

  const n = i.intensity;
  const B = i.bass;
  const glow = s.kickGlow;
  const S = (0.001 + 0.006 * B + 0.015 * glow + i.high * Math.sin(0.02 * i.nowMs) * 0.002) * n;
  out.chromaticX = S;
  out.chromaticY = 0.8 * S;
  out.bloomIntensity = (0.4 + 0.6 * i.energy + 0.4 * glow) * n;
  out.bloomThreshold = Math.max(0.1, 0.35 - 0.15 * B - 0.1 * glow);
  out.vignetteOffset = 0.25 + 0.15 * B;
  out.vignetteDarkness = (0.4 + 0.25 * B - 0.2 * glow) * n;
  out.noiseOpacity = (0.02 + 0.08 * i.high + 0.05 * glow) * n;
  out.scanlineOpacity = (0.02 + 0.06 * i.mid) * n;
  out.glitch = s.glitch;
}
