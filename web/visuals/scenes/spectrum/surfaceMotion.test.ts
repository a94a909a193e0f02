import { describe, expect, it } from 'vitest';
import { createSurfaceMotion, stepSurfaceMotion } from './surfaceMotion';

describe('spectrum surface motion', () => {
  it('keeps the visible size continuous when the plane is rebuilt wider, then grows to it', () => {
    const m = createSurfaceMotion(1, 2);
    // Built at width 2, the setting jumps to 4 and the plane is rebuilt at 4.
    const before = stepSurfaceMotion(m, 1, 2, 5, 2, 0.016) * 2;
    const after = stepSurfaceMotion(m, 1, 4, 5, 4, 0.016) * 4;
    // One frame of the spring, not the doubling a plain rebuild would show.
    expect(Math.abs(after - before) / before).toBeLessThan(0.05);
    let scale = 0;
    for (let i = 0; i < 600; i++) scale = stepSurfaceMotion(m, 1, 4, 5, 4, 0.016);
    expect(scale).toBeCloseTo(5, 3);
  });

  it('scales by the setting alone when the built width is not above 0', () => {
    const m = createSurfaceMotion(1, 0);
    expect(stepSurfaceMotion(m, 1, 0, 5, 0, 0.016)).toBe(5);
    expect(stepSurfaceMotion(m, 1, 3, 2, -1, 0.016)).toBe(2);
  });

  it('fades toward the visibility without leaving 0..1', () => {
    const m = createSurfaceMotion(0, 1);
    let low = 1;
    let high = 0;
    for (let i = 0; i < 300; i++) {
      stepSurfaceMotion(m, i < 150 ? 1 : 0, 1, 1, 1, 0.05);
      high = Math.max(high, m.opacity.value);
      if (i >= 150) low = Math.min(low, m.opacity.value);
    }
    expect(high).toBe(1); // the spring overshoots and is held at 1
    expect(low).toBe(0);
    expect(m.opacity.value).toBeCloseTo(0, 3);
  });
});
