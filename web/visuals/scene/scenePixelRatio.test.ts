import { describe, expect, it } from 'vitest';
import { scenePixelRatio } from './scenePixelRatio';

describe('scenePixelRatio', () => {
  it.each([
    [2, 'ultra', false, 2],
    [2, 'balanced', false, 1.5],
    [2, 'ultra', true, 1],
    [2, 'balanced', true, 1],
    [1, 'quality', false, 1],
  ] as const)('device %d, preset %s, NDI %s → %d', (device, preset, ndi, ratio) => {
    expect(scenePixelRatio(device, preset, ndi)).toBe(ratio);
  });
});
