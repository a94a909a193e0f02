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

/** Frame time for springs that are not on a fixed step. */
export function clampFrameTime(delta: number): number {
  return Math.min(delta, 0.1);
}
