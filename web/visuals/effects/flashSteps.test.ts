import { describe, expect, it } from 'vitest';
import { createHueFlashState, stepHueFlash, type HueFlashColour } from './hueFlashStep';
import { createStrobeFlashState, stepStrobeFlash, strobeColour, type FlashInput, type StrobeFlashState } from './strobeFlashStep';

const FRAME_MS = 1000 / 60;

function frame(over: Partial<FlashInput> = {}): FlashInput {
  return { pulseEnabled: true, energy: 0, bass: 0, kickHit: false, kickIntensity: 0, nowMs: 0, t: 0, ...over };
}

/** Runs `n` kick-free frames at one energy level, ending at `untilMs`. */
function quiet(s: StrobeFlashState, n: number, energy: number, untilMs: number) {
  for (let k = n; k > 0; k--) stepStrobeFlash(s, frame({ energy, nowMs: untilMs - k * FRAME_MS }));
}

describe('strobe flash', () => {
  it('flashes warm and bright on a drop after a quiet passage', () => {
    const s = createStrobeFlashState();
    quiet(s, 60, 0.05, 2000);
    stepStrobeFlash(s, frame({ energy: 0.5, kickHit: true, kickIntensity: 0.8, nowMs: 2000 }));
    expect(s.level).toBeCloseTo(0.792, 6);
    const c = { r: 0, g: 0, b: 0 };
    strobeColour(s.tint, c);
    expect([c.r, c.g, c.b].map((v) => +v.toFixed(6))).toEqual([1, 0.712, 0.52]);
  });

  it('gives a strong kick in loud music a white flash capped at 0.4', () => {
    const s = createStrobeFlashState();
    quiet(s, 60, 0.6, 2000);
    stepStrobeFlash(s, frame({ energy: 0.5, kickHit: true, kickIntensity: 0.81, nowMs: 2000 }));
    expect(s.level).toBeCloseTo(0.352, 6);
    expect(s.tint).toBe(0);
  });

  it('judges a drop only by the last 60 frames of energy', () => {
    const s = createStrobeFlashState();
    quiet(s, 300, 1, 5000);
    quiet(s, 59, 0, 6000);
    stepStrobeFlash(s, frame({ energy: 0.5, kickHit: true, kickIntensity: 0.75, nowMs: 6000 }));
    expect(s.level).toBeCloseTo(0.9 * 0.88, 6);
  });

  it.each([
    ['an intensity of 0.8 in loud music', 0.6, 0.8, false, 0],
    ['an intensity of 0.9 in loud music', 0.6, 0.9, false, 0.4 * 0.88],
    ['a drop-strength kick with the pulse off', 0.05, 0.9, true, 0],
  ])('%s', (_name, backgroundEnergy, intensity, pulseOff, expected) => {
    const s = createStrobeFlashState();
    quiet(s, 60, backgroundEnergy, 2000);
    stepStrobeFlash(s, frame({ energy: 0.5, kickHit: true, kickIntensity: intensity, nowMs: 2000, pulseEnabled: !pulseOff }));
    expect(s.level).toBeCloseTo(expected, 6);
  });

  it('keeps strobes at least 200 ms apart', () => {
    const s = createStrobeFlashState();
    quiet(s, 60, 0.6, 1000);
    const strong = (nowMs: number) => stepStrobeFlash(s, frame({ energy: 0.6, kickHit: true, kickIntensity: 1, nowMs }));
    strong(1000);
    expect(s.lastFlashMs).toBe(1000);
    strong(1200);
    expect(s.lastFlashMs).toBe(1000);
    strong(1201);
    expect(s.lastFlashMs).toBe(1201);
  });

  it('fades by 0.88 a frame and stops drawing within 30 frames of a full flash', () => {
    const s = createStrobeFlashState();
    quiet(s, 60, 0.05, 1000);
    stepStrobeFlash(s, frame({ energy: 0.5, kickHit: true, kickIntensity: 1, nowMs: 1000 }));
    let frames = 1;
    while (s.level > 0.01) {
      stepStrobeFlash(s, frame({ energy: 0.5, nowMs: 1000 + frames * FRAME_MS }));
      frames++;
    }
    expect(frames).toBe(Math.ceil(Math.log(0.01 / 0.9) / Math.log(0.88)));
  });
});

describe('hue flash', () => {
  const colour = (): HueFlashColour => ({ h: 0, s: 0, l: 0 });

  it('steps the hue by 0.08 + 0.12 × intensity on top of a drift of 0.05 per second', () => {
    const s = createHueFlashState();
    const c = colour();
    stepHueFlash(s, frame({ kickHit: true, kickIntensity: 1, nowMs: 1000, t: 1 }), c);
    expect(s.hue).toBeCloseTo(0.2, 9);
    expect(c.h).toBeCloseTo(0.25, 9);
    expect(s.opacity).toBeCloseTo(0.25 * 0.93, 9);
    stepHueFlash(s, frame({ kickHit: true, kickIntensity: 0.6, nowMs: 1151, t: 3 }), c);
    expect(s.hue).toBeCloseTo(0.2 + 0.152, 9);
    expect(c.h).toBeCloseTo(0.352 + 0.15, 9);
    expect(s.opacity).toBeCloseTo(0.18 * 0.93, 9);
  });

  it.each([
    ['a kick of intensity 0.5', { kickIntensity: 0.5, nowMs: 2000 }],
    ['a kick 150 ms after the last step', { kickIntensity: 1, nowMs: 1150 }],
    ['the pulse switched off', { kickIntensity: 1, nowMs: 2000, pulseEnabled: false }],
  ])('%s does not step', (_name, over) => {
    const s = createHueFlashState();
    stepHueFlash(s, frame({ kickHit: true, kickIntensity: 1, nowMs: 1000 }), colour());
    const hue = s.hue;
    stepHueFlash(s, frame({ kickHit: true, ...over }), colour());
    expect(s.hue).toBe(hue);
  });

  it('wraps the hue and follows bass and energy with saturation and lightness', () => {
    const s = createHueFlashState();
    s.hue = 0.9;
    const c = colour();
    stepHueFlash(s, frame({ t: 4, bass: 0.5, energy: 1 }), c);
    expect(c.h).toBeCloseTo(0.1, 9);
    expect(c.s).toBeCloseTo(0.9, 9);
    expect(c.l).toBeCloseTo(0.7, 9);
  });
});
