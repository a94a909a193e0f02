// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import type { RootState } from '@react-three/fiber';
import { renderHook } from '../../testing/renderHook';
import { useSceneFrame } from './useSceneFrame';

// The frame loop itself is three.js's; what matters here is the frame time a scene is handed.
const registered: { callback: ((state: RootState, delta: number) => void) | null; priority: number | undefined } = {
  callback: null,
  priority: undefined,
};
vi.mock('@react-three/fiber', () => ({
  useFrame: (callback: (state: RootState, delta: number) => void, priority?: number) => {
    registered.callback = callback;
    registered.priority = priority;
  },
}));

describe('useSceneFrame', () => {
  it.each([
    [1 / 60, 1 / 60],
    [0.1, 0.1],
    [0.5, 0.1],
    [3, 0.1],
    [0, 0],
    [-0.02, 0],
    [Number.NaN, 0],
  ])('hands a frame of %s s on as %s s', async (delta, want) => {
    const seen: number[] = [];
    await renderHook(() => useSceneFrame((_, dt) => seen.push(dt), 2));
    registered.callback!({} as RootState, delta);
    expect(seen).toEqual([want]);
    expect(registered.priority).toBe(2);
  });
});
