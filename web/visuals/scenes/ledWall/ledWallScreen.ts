// Screen sizing of the LED wall: the video screen keeps the video's aspect, fits inside the
// wall, bounces on kicks and zooms with the energy. All pure, on mutable state objects.

import type { SpringState } from '../../scene/spring';

export const FIXED_STEP = 0.016;
export const CAMERA_Z = 35;
export const BACKDROP_Z = -60;
/** Visible height of the backdrop at its distance (field of view 80° from z = 35 to z = -60). */
export const WALL_HEIGHT = 2 * Math.tan((40 * Math.PI) / 180) * (CAMERA_Z - BACKDROP_Z);
const WALL_DISTANCE = CAMERA_Z - BACKDROP_Z;
const UNIT = 45;

/** A setting of 0 or unset counts as its fallback. */
export function orDefault(value: number | null | undefined, fallback: number): number {
  return value ? value : fallback;
}

export interface ScreenLimits {
  maxWidth: number;
  maxHeight: number;
  /** Largest size value, before the aspect and width scale apply. */
  maxSize: number;
}

export function screenLimits(viewportAspect: number, videoZ: number, heightScale: number, out: ScreenLimits): ScreenLimits {
  const distance = CAMERA_Z - orDefault(videoZ, -20);
  out.maxWidth = (WALL_HEIGHT * viewportAspect * 1.22 * distance) / WALL_DISTANCE;
  out.maxHeight = (2.2 * WALL_HEIGHT * distance) / WALL_DISTANCE;
  out.maxSize = out.maxHeight / (UNIT * heightScale);
  return out;
}

export interface ScreenSizeState extends SpringState {
  locked: boolean;
}

/** One frame of the size spring toward `target`, held under `maxSize` and locked at it when close. */
export function stepScreenSize(s: ScreenSizeState, target: number, maxSize: number): void {
  const nearLimit = target >= 0.95 * maxSize;
  if (nearLimit && !s.locked) {
    s.velocity += FIXED_STEP * (80 * (maxSize - s.value) - 10 * s.velocity);
    if (Math.abs(s.value - maxSize) < 0.01 && Math.abs(s.velocity) < 0.1) {
      s.locked = true;
      s.value = maxSize;
      s.velocity = 0;
    }
  } else if (!nearLimit) {
    s.locked = false;
    s.velocity += FIXED_STEP * (25 * (target - s.value) - 6 * s.velocity);
  }
  if (!(nearLimit && s.locked)) s.value += s.velocity * FIXED_STEP;
  s.value = Math.min(Math.max(s.value, 0), maxSize);
}

export interface ScreenDimensions {
  width: number;
  height: number;
}

export function screenDimensions(
  aspect: number,
  size: number,
  widthScale: number,
  heightScale: number,
  limits: ScreenLimits,
  out: ScreenDimensions,
): ScreenDimensions {
  let width = UNIT * aspect * size * widthScale;
  let height = UNIT * size * heightScale;
  if (height > limits.maxHeight) {
    width *= limits.maxHeight / height;
    height = limits.maxHeight;
  }
  if (width > limits.maxWidth) {
    height *= limits.maxWidth / width;
    width = limits.maxWidth;
  }
  out.width = width;
  out.height = height;
  return out;
}

/** Energy zoom: the ratio by which the screen grows with the music (1 when off). */
export function stepZoom(zoom: SpringState, energyZoom: boolean, energy: number, sensitivity: number, videoScale: number): number {
  if (!energyZoom) return 1;
  const target = 0.5 + 4.5 * Math.min(1, energy * sensitivity * 3);
  zoom.velocity += FIXED_STEP * (60 * (target - zoom.value) - 6 * zoom.velocity);
  zoom.value += FIXED_STEP * zoom.velocity;
  zoom.value = Math.min(Math.max(zoom.value, 0.5), 5);
  return zoom.value / orDefault(videoScale, 2);
}

export interface BounceState {
  pulse: number;
  lastKickMs: number;
  pendingAtMs: number | null;
  small: boolean;
}

export function createBounce(): BounceState {
  return { pulse: 0, lastKickMs: 0, pendingAtMs: null, small: false };
}

const KICK_GAP_MS = 180;

function bounceNow(b: BounceState): void {
  b.pulse = 1;
  b.small = !b.small;
}

/** One frame of the kick bounce; returns the bounce factor for the screen size. */
export function stepBounce(
  b: BounceState,
  nowMs: number,
  kickHit: boolean,
  enabled: boolean,
  pulseDelayMs: number,
): number {
  b.pulse *= 0.92;
  if (b.pendingAtMs !== null && nowMs >= b.pendingAtMs) {
    bounceNow(b);
    b.pendingAtMs = null;
  }
  if (enabled && kickHit && nowMs - b.lastKickMs > KICK_GAP_MS) {
    b.lastKickMs = nowMs;
    if (pulseDelayMs > 0) b.pendingAtMs = nowMs + pulseDelayMs;
    else bounceNow(b);
  }
  return enabled ? (b.small ? 0.7 : 1) * (1 + 0.3 * b.pulse) : 1;
}

export interface RememberedScales {
  scale: number;
  width: number;
  height: number;
}

/**
 * Keeps the last usable sizes: a value of 0.1 or less (a stop sets the scale to 0) never
 * replaces the remembered one, so playing again brings the screen back at its size.
 */
export function rememberScales(r: RememberedScales, scale: number, width: number, height: number): void {
  if (scale > 0.1) r.scale = scale;
  if (width > 0.1) r.width = width;
  if (height > 0.1) r.height = height;
}
