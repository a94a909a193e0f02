import { describe, expect, it } from 'vitest';
import { hudWindowSize } from './hudSizing';

describe('HUD window size', () => {
  it.each([
    [1920, 1080, { width: 711, height: 400 }],
    [1280, 720, { width: 711, height: 400 }],
    [1000, 1000, { width: 400, height: 400 }],
    [800, 600, { width: 533, height: 400 }],
    [0, 0, { width: 711, height: 400 }],
  ])('a %ix%i scene canvas', (width, height, windowSize) => {
    expect(hudWindowSize({ width, height })).toEqual(windowSize);
  });
});
