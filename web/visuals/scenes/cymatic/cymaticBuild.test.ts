import { describe, expect, it } from 'vitest';
import { buildCone, buildCymaticLayout, buildSpiral, buildVortex, cymaticBuildWidth, cymaticParticleCount } from './cymaticBuild';

function seeded(seed = 1) {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

describe('cymatic particle count', () => {
  it.each([
    [50, 100],
    [0, 1000],
    ['junk', 1000],
    [Number.NaN, 1000],
    [250.9, 250],
    [-40, 100],
    [5000, 5000],
    [1e9, 5000],
    [Number.POSITIVE_INFINITY, 1000],
  ])('%s builds %i points', (given, expected) => {
    expect(cymaticParticleCount(given)).toBe(expected);
  });

  it('a huge stored count builds no more than the panel allows', () => {
    const layout = buildCymaticLayout('snowflake', 2_000_000, 4, seeded());
    expect(layout.positions.length).toBe(3 * 5000);
    expect(layout.attributes.aSize.length).toBe(5000);
  });
});

describe('cymatic width', () => {
  it.each([
    [0, 1],
    ['wide', 1],
    [0.05, 0.1],
    [2.5, 2.5],
  ])('%s spreads as %s', (given, expected) => {
    expect(cymaticBuildWidth(given)).toBe(expected);
  });
});

describe('cymatic layouts', () => {
  it('the spiral has N points along z from -20 to 20 on five arms', () => {
    const { positions, attributes } = buildSpiral(500, 2);
    expect(positions.length).toBe(1500);
    expect(attributes).toEqual({});
    expect(positions[2]).toBeCloseTo(-20);
    expect(positions[3 * 499 + 2]).toBeCloseTo(40 * (499 / 500) - 20, 4);
    // The first five points start the five arms a fifth of a turn apart at radius 3w.
    const angle = (i: number) => Math.atan2(positions[3 * i + 1], positions[3 * i]);
    const step = (angle(1) - angle(0) + 2 * Math.PI) % (2 * Math.PI);
    expect(step).toBeCloseTo((2 * Math.PI) / 5 + (2 * Math.PI * 8) / 500, 4);
    expect(Math.hypot(positions[0], positions[1])).toBeCloseTo(6, 5);
  });

  it('the vortex has 50 rings of 60 points narrowing away from the viewer', () => {
    const { positions, attributes } = buildVortex(2, seeded(3));
    expect(positions.length).toBe(3 * 3000);
    expect(attributes.aRandom.length).toBe(3000);
    expect(attributes.aRingIndex[0]).toBe(0);
    expect(attributes.aRingIndex[2999]).toBe(1);
    const radius = (i: number) => Math.hypot(positions[3 * i], positions[3 * i + 1]);
    for (let j = 0; j < 60; j++) {
      expect(positions[3 * j + 2]).toBeCloseTo(5);
      // Ring radius 0.3w, jittered by at most 10 %.
      expect(radius(j)).toBeGreaterThanOrEqual(0.6 * 0.9 - 1e-6);
      expect(radius(j)).toBeLessThanOrEqual(0.6 * 1.1 + 1e-6);
    }
    const last = 49 * 60;
    expect(positions[3 * last + 2]).toBeCloseTo(-30);
    expect(radius(last)).toBeGreaterThan(3.3 * 2 * 0.9 - 1e-6);
  });

  it('the cone stays inside its shape, tip up, with random and size attributes', () => {
    const w = 3;
    const { positions, attributes } = buildCone(2000, w, seeded(7));
    expect(positions.length).toBe(6000);
    for (let i = 0; i < 2000; i++) {
      const y = positions[3 * i + 1];
      expect(y).toBeGreaterThanOrEqual(-2);
      expect(y).toBeLessThan(2.5);
      expect(Math.hypot(positions[3 * i], positions[3 * i + 2])).toBeLessThanOrEqual((w * (2.5 - y)) / 4.5 + 1e-5);
      expect(attributes.aSize[i]).toBeGreaterThanOrEqual(0.5);
      expect(attributes.aSize[i]).toBeLessThan(1);
    }
  });

  it('a coordinate that is not finite is stored as 0', () => {
    const { positions } = buildSpiral(100, Number.POSITIVE_INFINITY);
    expect(positions.every((v) => Number.isFinite(v))).toBe(true);
    expect(positions[0]).toBe(0);
  });

  it.each([
    ['spiral', 300, 300],
    ['vortex', 300, 3000],
    ['image', 300, 300],
    ['redParticle', 50, 100],
  ])('%s with count %i builds %i points', (mode, count, points) => {
    expect(buildCymaticLayout(mode, count, 1, seeded()).positions.length).toBe(3 * points);
  });
});
