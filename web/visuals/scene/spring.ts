// Springs of the scene: the velocity moves first, then the value with the new velocity.
// State lives in plain mutable objects so a frame allocates nothing.

export interface SpringState {
  value: number;
  velocity: number;
}

export function advanceSpring(s: SpringState, target: number, stiffness: number, damping: number, dt: number): void {
  s.velocity += (stiffness * (target - s.value) - damping * s.velocity) * dt;
  s.value += s.velocity * dt;
}

/** Moves `value` the fraction `f` of the way to `target`, whatever the frame time. */
export function lerp(value: number, target: number, f: number): number {
  return value + (target - value) * f;
}

/** Longest frame time a spring or integrator steps on, whatever the frame really took. */
export const MAX_FRAME_TIME = 0.1;

/** Frame time for springs that are not on a fixed step; one that is not positive counts as 0. */
export function clampFrameTime(delta: number): number {
  return delta > 0 ? Math.min(delta, MAX_FRAME_TIME) : 0;
}
