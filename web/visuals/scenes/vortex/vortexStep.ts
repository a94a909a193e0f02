// The vortex pair's per-frame rules apart from three.js: the group's scale and width springs,
// the half turn on the bar's fourth beat and the sphere size.
import { advanceSpring, type SpringState } from '../../scene/spring';

export interface VortexState {
  groupScale: SpringState;
  width: SpringState;
  size: SpringState;
  turnTarget: number;
  turn: number;
  previousBeat: number;
}

/** `cymaticWidth` as the sphere radii use it: at least 0.1, 1 when it is 0 or not a number. */
export function vortexWidth(cymaticWidth: unknown): number {
  const w = Number(cymaticWidth);
  return Math.max(0.1, Number.isFinite(w) && w !== 0 ? w : 1);
}

/** `videoScale`, with 1 for 0 or unset. */
export function vortexVideoScale(videoScale: number | undefined): number {
  return videoScale ? videoScale : 1;
}

export function createVortexState(cymaticScale: number, cymaticWidth: number, videoScale: number | undefined): VortexState {
  return {
    groupScale: { value: cymaticScale, velocity: 0 },
    width: { value: cymaticWidth, velocity: 0 },
    size: { value: vortexVideoScale(videoScale), velocity: 0 },
    turnTarget: 0,
    turn: 0,
    previousBeat: 0,
  };
}

export interface VortexInput {
  cymaticScale: number;
  cymaticWidth: number;
  /** `cymaticWidth` when the spheres were last built. */
  builtWidth: number;
  energy: number;
  /** The master deck's beat in the bar, 0 without one. */
  beat: number;
  cameraRotateAroundVideo: boolean;
  energyZoom: boolean;
  audioSensitivity: number;
  videoScale: number | undefined;
  /** Frame time clamped to 0.1 s. */
  dt: number;
}

export interface VortexFrame {
  groupScale: number;
  turn: number;
  sphereScale: number;
}

const TWO_PI = 2 * Math.PI;

export function stepVortex(s: VortexState, i: VortexInput, out: VortexFrame): void {
  advanceSpring(s.groupScale, i.cymaticScale, 40, 5, i.dt);
  advanceSpring(s.width, i.cymaticWidth, 40, 5, i.dt);
  out.groupScale = s.groupScale.value * (i.builtWidth > 0 ? s.width.value / i.builtWidth : 1);

  if (i.cameraRotateAroundVideo && i.energy > 0.05 && i.beat === 4 && s.previousBeat !== 4) {
    s.turnTarget = (s.turnTarget + Math.PI) % TWO_PI;
    s.turn %= TWO_PI;
  }
  s.previousBeat = i.beat;
  if (i.energy > 0.01) s.turn += (s.turnTarget - s.turn) * (1 - Math.exp(-(4 + 12 * i.energy) * i.dt));
  out.turn = s.turn;

  const target = i.energyZoom ? 5 * Math.min(1, i.energy * i.audioSensitivity * 3) : vortexVideoScale(i.videoScale);
  advanceSpring(s.size, target, 70, 6, i.dt);
  out.sphereScale = s.size.value;
}
