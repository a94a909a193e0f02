import { describe, expect, it } from 'vitest';
import {
  createHolographicChainState,
  createHolographicChainValues,
  stepHolographicChain,
  type HolographicChainInput,
  type HolographicChainState,
} from './holographicChainStep';

function input(over: Partial<HolographicChainInput> = {}): HolographicChainInput {
  return {
    pulseEnabled: true,
    kickHit: false,
    kickIntensity: 0,
    nowMs: 1000,
    bass: 0,
    mid: 0,
    high: 0,
    energy: 0,
    intensity: 1,
    random: () => 0.99,
    ...over,
  };
}

describe('holographic chain values', () => {
  it.each([
    // name, input, glow before the frame, expected values
    ['silence, full strength', input(), 0, { cx: 0.001, bloom: 0.4, thr: 0.35, vOff: 0.25, vDark: 0.4, noise: 0.02, scan: 0.02 }],
    [
      'loud bass, mid and energy, half strength, now = 0',
      input({ nowMs: 0, bass: 1, mid: 1, energy: 1, intensity: 0.5 }),
      0,
      { cx: 0.0035, bloom: 0.5, thr: 0.2, vOff: 0.4, vDark: 0.325, noise: 0.01, scan: 0.04 },
    ],
    [
      'high content swings the offset with sin(0.02 × now)',
      input({ nowMs: (Math.PI / 2) * 50, high: 1 }),
      0,
      { cx: 0.003, bloom: 0.4, thr: 0.35, vOff: 0.25, vDark: 0.4, noise: 0.1, scan: 0.02 },
    ],
    [
      'kick glow of 1 before the frame (0.85 once decayed)',
      input({ nowMs: 0, bass: 1 }),
      1,
      { cx: 0.001 + 0.006 + 0.015 * 0.85, bloom: 0.4 + 0.34, thr: 0.115, vOff: 0.4, vDark: 0.65 - 0.17, noise: 0.02 + 0.0425, scan: 0.02 },
    ],
  ])('%s', (_name, i, glow, e) => {
    const s = createHolographicChainState();
    s.kickGlow = glow;
    const v = createHolographicChainValues();
    stepHolographicChain(s, i, v);
    expect(v.chromaticX).toBeCloseTo(e.cx, 9);
    expect(v.chromaticY).toBeCloseTo(0.8 * e.cx, 9);
    expect(v.bloomIntensity).toBeCloseTo(e.bloom, 9);
    expect(v.bloomThreshold).toBeCloseTo(e.thr, 9);
    expect(v.vignetteOffset).toBeCloseTo(e.vOff, 9);
    expect(v.vignetteDarkness).toBeCloseTo(e.vDark, 9);
    expect(v.noiseOpacity).toBeCloseTo(e.noise, 9);
    expect(v.scanlineOpacity).toBeCloseTo(e.scan, 9);
  });

  it('never lets the bloom threshold fall below 0.1', () => {
    const s = createHolographicChainState();
    s.kickGlow = 10;
    const v = createHolographicChainValues();
    stepHolographicChain(s, input({ bass: 1 }), v);
    expect(v.bloomThreshold).toBe(0.1);
  });

  it('with intensity 0 shows no continuous effect but still glitches', () => {
    const s = createHolographicChainState();
    const v = createHolographicChainValues();
    stepHolographicChain(s, input({ intensity: 0, bass: 1, mid: 1, high: 1, energy: 1, kickHit: true, kickIntensity: 1 }), v);
    expect([v.chromaticX, v.chromaticY, v.bloomIntensity, v.vignetteDarkness, v.noiseOpacity, v.scanlineOpacity]).toEqual([0, 0, 0, 0, 0, 0]);
    expect(v.vignetteOffset).toBeCloseTo(0.4, 9);
    expect(v.glitch).toBe(true);
  });

  it('sets the kick glow from kicks above 0.6, at most 1', () => {
    const s = createHolographicChainState();
    const v = createHolographicChainValues();
    stepHolographicChain(s, input({ kickHit: true, kickIntensity: 0.6 }), v);
    expect(s.kickGlow).toBe(0);
    expect(s.lastKickMs).toBe(1000);
    stepHolographicChain(s, input({ kickHit: true, kickIntensity: 1, nowMs: 1151 }), v);
    expect(s.kickGlow).toBeCloseTo(0.8 * 0.85, 9);
  });
});

describe('glitch timing', () => {
  /** Frames in which the chain shows the glitch, with a kick in every frame. */
  function glitchFrames(frameMs: number, frames: number, random: () => number = () => 0.99): boolean[] {
    const s: HolographicChainState = createHolographicChainState();
    const v = createHolographicChainValues();
    const shown: boolean[] = [];
    for (let f = 0; f < frames; f++) {
      stepHolographicChain(s, input({ kickHit: true, kickIntensity: 1, nowMs: 1000 + f * frameMs, random }), v);
      shown.push(v.glitch);
    }
    return shown;
  }
  const starts = (shown: boolean[]) => shown.flatMap((on, f) => (on && !shown[f - 1] ? [f] : []));

  it('shows a glitch in its trigger frame and the two after it', () => {
    expect(glitchFrames(160, 6)).toEqual([true, true, true, false, false, false]);
  });

  it.each([[1000 / 60], [50], [151], [400]])('starts glitches at least 13 frames apart with kicks every %d ms', (frameMs) => {
    const s = starts(glitchFrames(frameMs, 200));
    expect(s.length).toBeGreaterThan(1);
    for (let k = 1; k < s.length; k++) expect(s[k] - s[k - 1]).toBeGreaterThanOrEqual(13);
  });

  it('starts the next glitch 13 frames after the last when kicks allow it', () => {
    expect(starts(glitchFrames(151, 40))).toEqual([0, 13, 26, 39]);
  });

  it('needs an intensity above 0.7 and a lucky draw above 0.6', () => {
    const run = (kickIntensity: number, draw: number) => {
      const s = createHolographicChainState();
      const v = createHolographicChainValues();
      stepHolographicChain(s, input({ kickHit: true, kickIntensity, random: () => draw }), v);
      return v.glitch;
    };
    expect([run(0.7, 0.99), run(0.71, 0.6), run(0.71, 0.61)]).toEqual([false, false, true]);
  });
});
