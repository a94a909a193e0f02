import { describe, expect, it } from 'vitest';
import { createRingState, popTarget, ringPosition, ringRadius, stepRing, type RingInput } from './ringLayout';

const round = (v: number[]) => v.map((x) => +x.toFixed(6) + 0);

describe('camera ring layout', () => {
  it.each([
    [1, 0, [[0, 0, 0]]],
    [
      2,
      2.15,
      [
        [0, -2.15, 0],
        [0, 2.15, 0],
      ],
    ],
    [6, 4.3, null],
  ])('%d cameras: radius %d', (n, radius, positions) => {
    expect(ringRadius(n)).toBeCloseTo(radius, 9);
    if (positions) expect(positions.map((_, k) => round(ringPosition(k, n)))).toEqual(positions);
  });

  it('puts the first camera at the bottom, the next counter-clockwise, neighbours 4.3 apart', () => {
    const n = 5;
    const p = Array.from({ length: n }, (_, k) => ringPosition(k, n));
    expect(p[0][0]).toBeCloseTo(0, 9);
    expect(p[0][1]).toBeLessThan(0);
    expect(p[1][0]).toBeGreaterThan(0);
    for (let k = 0; k < n; k++) {
      const q = p[(k + 1) % n];
      expect(Math.hypot(q[0] - p[k][0], q[1] - p[k][1])).toBeCloseTo(4.3, 9);
    }
  });
});

describe('camera ring pops', () => {
  it.each([
    [0, 1],
    [150, 0.85],
    [400, 1.5],
    [999.999, 1],
  ])('a pop %d ms in heads for %d', (ms, want) => {
    expect(popTarget(ms)).toBeCloseTo(want, 3);
  });

  it('ends a pop after a second', () => {
    expect(popTarget(1000)).toBeNull();
  });

  const frame = (over: Partial<RingInput>): RingInput => ({ count: 3, nowMs: 0, dt: 1 / 60, energy: 0, kickHit: false, bounce: true, beatMode: 'on', ...over });

  it('pops the spheres in turn, at most one per 300 ms: kicks 250 ms apart pop every other time', () => {
    const s = createRingState();
    const popped: number[] = [];
    for (let k = 0; k < 8; k++) {
      const before = s.nextPop;
      const last = s.lastPopMs;
      stepRing(s, frame({ nowMs: 1000 + 250 * k, kickHit: true }));
      if (s.lastPopMs !== last) popped.push(before);
    }
    expect(popped).toEqual([0, 1, 2, 0]);
  });

  it.each([
    ['bounce off', { bounce: false }],
    ['beat mode off', { beatMode: 'off' }],
  ])('no pop with %s', (_name, over) => {
    const s = createRingState();
    stepRing(s, frame({ nowMs: 1000, kickHit: true, ...over }));
    expect(s.popping).toEqual([false, false, false]);
  });

  it('starts over when the number of cameras changes', () => {
    const s = createRingState();
    stepRing(s, frame({ nowMs: 1000, kickHit: true }));
    expect(s.nextPop).toBe(1);
    stepRing(s, frame({ nowMs: 1016, count: 2 }));
    expect([s.scales, s.popping, s.nextPop]).toEqual([[1, 1], [false, false], 0]);
  });

  it('turns the ring faster with the energy', () => {
    const quiet = createRingState();
    const loud = createRingState();
    stepRing(quiet, frame({ dt: 0.1 }));
    stepRing(loud, frame({ dt: 0.1, energy: 1 }));
    expect(quiet.angle).toBeCloseTo(0.001, 9);
    expect(loud.angle).toBeCloseTo(0.015, 9);
  });
});
