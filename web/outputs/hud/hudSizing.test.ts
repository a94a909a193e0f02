import { describe, expect, it } from 'vitest';
import { hudFrameSize, hudWindowSize } from './hudSizing';

describe('HUD sizes', () => {
  it.each([
    [1920, 1080, { width: 711, height: 400 }, { width: 427, height: 240 }],
    [1280, 720, { width: 711, height: 400 }, { width: 427, height: 240 }],
    [1000, 1000, { width: 400, height: 400 }, { width: 240, height: 240 }],
    [800, 600, { width: 533, height: 400 }, { width: 320, height: 240 }],
  ])('a %ix%i scene canvas', (width, height, windowSize, frameSize) => {
    expect(hudWindowSize({ width, height })).toEqual(windowSize);
    expect(hudFrameSize({ width, height })).toEqual(frameSize);
  });
});
