import { describe, expect, it } from 'vitest';
import { advanceSpring } from '../../scene/spring';
import {
  createBounce,
  rememberScales,
  screenDimensions,
  screenLimits,
  stepBounce,
  stepScreenSize,
  stepZoom,
  WALL_HEIGHT,
  type ScreenLimits,
  type ScreenSizeState,
} from './ledWallScreen';

const limits = (aspect: number, z: number, heightScale = 1): ScreenLimits =>
  screenLimits(aspect, z, heightScale, { maxWidth: 0, maxHeight: 0, maxSize: 0 });

describe('LED wall screen fit', () => {
  it('derives the wall height and the limits of a 16:9 canvas with the screen at z = -2', () => {
    expect(WALL_HEIGHT).toBeCloseTo(159.43, 2);
    const l = limits(16 / 9, -2);
    expect(l.maxWidth).toBeCloseTo(134.7, 1);
    expect(l.maxHeight).toBeCloseTo(136.6, 1);
    expect(l.maxSize).toBeCloseTo(136.6 / 45, 2);
  });

  it('counts a depth of 0 as -20', () => {
    expect(limits(1, 0).maxHeight).toBeCloseTo((2.2 * WALL_HEIGHT * 55) / 95, 6);
  });

  it.each([
    ['16:9 video, huge size', 16 / 9, 50, 1, 1],
    ['4:3 video, wide stretch', 4 / 3, 10, 5, 1],
    ['tall video, tall stretch', 0.5, 10, 1, 5],
    ['ultra-wide video', 4, 3, 1, 1],
  ])('%s stays inside the wall and keeps its shape', (_n, aspect, size, ws, hs) => {
    const l = limits(16 / 9, -2, hs);
    const d = screenDimensions(aspect, size, ws, hs, l, { width: 0, height: 0 });
    expect(d.width).toBeLessThanOrEqual(l.maxWidth + 1e-9);
    expect(d.height).toBeLessThanOrEqual(l.maxHeight + 1e-9);
    expect(d.width / d.height).toBeCloseTo((aspect * ws) / hs, 9);
  });

  it('springs firmly to the limit, locks there, and unlocks when the target falls below 95 %', () => {
    const max = 3;
    const s: ScreenSizeState = { value: 1, velocity: 0, locked: false };
    let frames = 0;
    while (!s.locked && frames < 600) {
      stepScreenSize(s, 0.96 * max, max);
      frames++;
      expect(s.value).toBeLessThanOrEqual(max);
    }
    expect(s.locked).toBe(true);
    expect(s.value).toBe(max);
    stepScreenSize(s, 10, max);
    expect(s.value).toBe(max);
    stepScreenSize(s, 0.5 * max, max);
    expect(s.locked).toBe(false);
    expect(s.value).toBeLessThan(max);
  });

  it('below the limit settles on the target', () => {
    const s: ScreenSizeState = { value: 0, velocity: 0, locked: false };
    for (let i = 0; i < 1000; i++) stepScreenSize(s, 2, 3);
    expect(s.value).toBeCloseTo(2, 4);
    expect(s.locked).toBe(false);
  });
});

describe('LED wall zoom and bounce', () => {
  it.each([
    [0, 0.25],
    [1, 2.5],
  ])('energy %d settles the zoom ratio at %d with the default video scale', (energy, ratio) => {
    const zoom = { value: 1, velocity: 0 };
    let r = 0;
    for (let i = 0; i < 2000; i++) r = stepZoom(zoom, true, energy, 2.4, 0);
    expect(r).toBeCloseTo(ratio, 4);
    expect(zoom.value).toBeGreaterThanOrEqual(0.5);
    expect(zoom.value).toBeLessThanOrEqual(5);
  });

  it('without energy zoom the ratio is 1 and the zoom state is untouched', () => {
    const zoom = { value: 1, velocity: 0 };
    expect(stepZoom(zoom, false, 1, 5, 2)).toBe(1);
    expect(zoom).toEqual({ value: 1, velocity: 0 });
  });

  it('alternates between full and 70 % size with a decaying 30 % pulse, ignoring close kicks', () => {
    const b = createBounce();
    expect(stepBounce(b, 1000, true, true, 0)).toBeCloseTo(0.7 * 1.3, 9);
    expect(stepBounce(b, 1016, false, true, 0)).toBeCloseTo(0.7 * (1 + 0.3 * 0.92), 9);
    stepBounce(b, 1100, true, true, 0); // 100 ms after the last accepted kick: ignored
    expect(b.small).toBe(true);
    expect(stepBounce(b, 1200, true, true, 0)).toBeCloseTo(1.3, 9);
  });

  it('with a pulse delay the bounce comes when it is due', () => {
    const b = createBounce();
    expect(stepBounce(b, 1000, true, true, 75)).toBe(1);
    expect(stepBounce(b, 1074, false, true, 75)).toBe(1);
    expect(stepBounce(b, 1075, false, true, 75)).toBeCloseTo(0.7 * 1.3, 9);
  });

  it('is 1 and accepts no kick when bounce is off', () => {
    const b = createBounce();
    expect(stepBounce(b, 1000, true, false, 0)).toBe(1);
    expect(b.lastKickMs).toBe(0);
  });
});

describe('remembered sizes', () => {
  it('a stop (scale 0) and a play bring the screen back at its previous size', () => {
    const r = { scale: 2, width: 1, height: 1 };
    rememberScales(r, 3.5, 1.5, 0.8);
    rememberScales(r, 0, 1.5, 0.8); // stop: scale 0
    rememberScales(r, 0.1, 0.05, 0.8);
    expect(r).toEqual({ scale: 3.5, width: 1.5, height: 0.8 });
  });
});

describe('springs', () => {
  it('move the velocity first, then the value with the new velocity', () => {
    const s = { value: 0, velocity: 0 };
    advanceSpring(s, 1, 10, 2, 0.1);
    expect(s.velocity).toBeCloseTo(1, 12);
    expect(s.value).toBeCloseTo(0.1, 12);
    advanceSpring(s, 1, 10, 2, 0.1);
    expect(s.velocity).toBeCloseTo(1 + (10 * 0.9 - 2) * 0.1, 12);
  });
});
