import { describe, expect, it } from 'vitest';
import { coverSize, fitSize, pinnedPlacement, stepPresence, type Presence } from './layerPlacement';

describe('video layer sizes', () => {
  it.each([
    [6, 16 / 9, 6, 3.375],
    [4, 0.5, 2, 4],
    [3, 1, 3, 3],
  ])('fit(%s, %s) is %s × %s', (base, aspect, width, height) => {
    const out = fitSize(base, aspect, { width: 0, height: 0 });
    expect(out.width).toBeCloseTo(width);
    expect(out.height).toBeCloseTo(height);
  });

  it('a 4:3 picture covering a 16:9 view is as wide as the view and taller than it', () => {
    const v = 2 * Math.tan(Math.PI / 6) * 10;
    const out = coverSize(60, 16 / 9, 10, 4 / 3, { width: 0, height: 0 });
    expect(out.width).toBeCloseTo((v * 16) / 9);
    expect(out.height).toBeCloseTo((v * 16) / 9 / (4 / 3));
    expect(out.height).toBeGreaterThan(v);
    const tall = coverSize(60, 16 / 9, 10, 3, { width: 0, height: 0 });
    expect(tall.height).toBeCloseTo(v);
    expect(tall.width).toBeCloseTo(3 * v);
    const unknown = coverSize(60, 16 / 9, 10, null, { width: 0, height: 0 });
    expect(unknown.width / unknown.height).toBeCloseTo(16 / 9);
  });

  it('the pinned webcam sits 0.3 inside the top-right corner at distance 5', () => {
    const pin = pinnedPlacement(60, 16 / 9, 2, 16 / 9);
    const v = 2 * Math.tan(Math.PI / 6) * 5;
    expect(pin.pw).toBeCloseTo(2);
    expect(pin.ph).toBeCloseTo(1.125);
    expect(pin.x + pin.pw / 2).toBeCloseTo((v * 16) / 9 / 2 - 0.3);
    expect(pin.y + pin.ph / 2).toBeCloseTo(v / 2 - 0.3);
    expect(pin.z).toBe(-5);
  });
});

describe('webcam silence fade', () => {
  it('silence must last 0.5 s before the webcam counts as absent, and sound 0.5 s to return', () => {
    const s: Presence = { smoothed: 0.5, present: true, timer: 0 };
    let frames = 0;
    while (s.present && frames < 600) {
      stepPresence(s, 0, 1 / 60);
      frames++;
    }
    // The smoothed energy falls below 0.02 after some 31 frames, then 30 more frames of it.
    expect(frames).toBeGreaterThan(55);
    expect(frames).toBeLessThan(70);
    // A short burst of sound does not bring it back.
    for (let f = 0; f < 10; f++) stepPresence(s, 0.05, 1 / 60);
    for (let f = 0; f < 60; f++) stepPresence(s, 0, 1 / 60);
    expect(s.present).toBe(false);
    for (let f = 0; f < 40; f++) stepPresence(s, 1, 1 / 60);
    expect(s.present).toBe(true);
  });
});
