import { describe, expect, it } from 'vitest';
import { bassLevel, createBassPulse, stepBassPulse } from './bassPulse';

describe('announcement bass pulse', () => {
  it('reads the RMS of the five lowest bins times the sensitivity', () => {
    expect(bassLevel(new Uint8Array([255, 255, 255, 255, 255, 0, 0]), 1)).toBeCloseTo(1);
    expect(bassLevel(new Uint8Array([255, 0, 0, 0, 0, 255]), 2)).toBeCloseTo(2 * Math.sqrt(1 / 5));
  });

  it('pulses on a jump over the running average, at least 400 ms apart', () => {
    const s = createBassPulse();
    const pulses: number[] = [];
    // Every second frame at 60 fps: a loud hit every 200 ms over quiet.
    for (let t = 1000; t < 3000; t += 33) {
      const level = t % 200 < 33 ? 1 : 0.05;
      if (stepBassPulse(s, level, t)) pulses.push(t);
    }
    expect(pulses.length).toBeGreaterThan(2);
    for (let i = 1; i < pulses.length; i++) expect(pulses[i] - pulses[i - 1]).toBeGreaterThan(400);
    const steady = createBassPulse();
    let any = false;
    for (let t = 0; t < 3000; t += 33) any ||= stepBassPulse(steady, 0.2, t) && t > 500;
    expect(any).toBe(false);
  });

  it('measures a hit against the running average: loud music raises the bar', () => {
    // A steady 0.8 pulses once while the average is still low, then never again.
    const loud = createBassPulse();
    const pulses: number[] = [];
    for (let t = 1000; t < 5000; t += 33) if (stepBassPulse(loud, 0.8, t)) pulses.push(t);
    expect(pulses).toEqual([1000]);
    expect(loud.average).toBeCloseTo(0.8, 2);

    // Over an average of 0.5 the bar is 1.8 x 0.5 + 0.3 = 1.2 (the step itself moves the average a little).
    for (const [level, pulses] of [
      [0.9, false],
      [1.15, false],
      [1.3, true],
    ] as const) {
      const s = { average: 0.5, lastPulseAt: 0 };
      expect(stepBassPulse(s, level, 10_000), `level ${level}`).toBe(pulses);
    }
  });
});
