import { advanceSpring, type SpringState } from '../../scene/spring';

// How the floor and the wall fade and resize: springs toward the settings, and a scale that
// keeps the visible size continuous when the plane is rebuilt at a new width.

export interface SurfaceMotion {
  opacity: SpringState;
  width: SpringState;
}

export function createSurfaceMotion(visibility: number, width: number): SurfaceMotion {
  return { opacity: { value: visibility, velocity: 0 }, width: { value: width, velocity: 0 } };
}

/** One frame (dt already clamped); returns the plane's scale, the same on all axes. */
export function stepSurfaceMotion(
  m: SurfaceMotion,
  visibility: number,
  width: number,
  scaleSetting: number,
  builtWidth: number,
  dt: number,
): number {
  advanceSpring(m.opacity, visibility, 60, 8, dt);
  m.opacity.value = Math.min(1, Math.max(0, m.opacity.value));
  advanceSpring(m.width, width, 40, 5, dt);
  return scaleSetting * (builtWidth > 0 ? m.width.value / builtWidth : 1);
}
