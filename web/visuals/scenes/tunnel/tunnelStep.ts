// The tunnel's per-frame rules apart from three.js: kick pulse and shockwave, the beat clock,
// scroll and shader time, the disc-size spring and the tube's turn. One mutable state object,
// no allocation per frame.

/** The tempo the beat clock runs at without a master deck or without its tempo. */
export const FALLBACK_BPM = 120;
/** The scroll, shader-time and disc-size integrators step this much per frame, whatever the frame time. */
export const FIXED_STEP = 0.016;

export interface TunnelState {
  kickPulse: number;
  lastKickMs: number;
  pendingPulseMs: number | null;
  shockwave: number;
  shockwaveIntensity: number;
  shockwaveActive: boolean;
  beatPhase: number;
  lastBeatMs: number;
  beatAmplitude: number;
  scrollSpeed: number;
  scrollPos: number;
  shaderTime: number;
  discSize: number;
  discVelocity: number;
  rotationSpeed: number;
  rotation: number;
}

export function createTunnelState(): TunnelState {
  return {
    kickPulse: 0,
    lastKickMs: 0,
    pendingPulseMs: null,
    shockwave: 0,
    shockwaveIntensity: 0,
    shockwaveActive: false,
    beatPhase: 0,
    lastBeatMs: 0,
    beatAmplitude: 0,
    scrollSpeed: 0.3,
    scrollPos: 0,
    shaderTime: 0,
    discSize: 1,
    discVelocity: 0,
    rotationSpeed: 0.0003,
    rotation: 0,
  };
}

export interface TunnelInput {
  nowMs: number;
  /** Visual energy, 0..1. */
  energy: number;
  kickHit: boolean;
  pulseEnabled: boolean;
  bounce: boolean;
  energyZoom: boolean;
  beatMode: string;
  /** Milliseconds between an accepted kick and its pulse. */
  pulseDelay: number;
  /** The master deck's tempo; null without a master or a usable tempo. */
  bpm: number | null;
  beatInMeasure: number;
  /** A master deck is on air or playing. */
  masterPlaying: boolean;
  audioSensitivity: number;
  videoScale: number | undefined;
}

export interface TunnelFrame {
  /** Beat pulse F of the clock, 0..1. */
  beatPulse: number;
  /** `uBpmPulse`: the beat pulse while a master deck plays with the pulse on, else 0. */
  bpmPulse: number;
  /** Scale of the disc, the plate and the tube's cross-section. */
  scale: number;
  /** Centre of the far end (disc and plate) in the tube's turned, scaled frame. */
  offsetX: number;
  offsetY: number;
  /** The tube's turn about z after this frame. */
  rotation: number;
}

export function createTunnelFrame(): TunnelFrame {
  return { beatPulse: 0, bpmPulse: 0, scale: 1, offsetX: 0, offsetY: 0, rotation: 0 };
}

function startPulse(s: TunnelState): void {
  s.kickPulse = 1;
  s.shockwave = 0;
  s.shockwaveIntensity = 1;
  s.shockwaveActive = true;
}

/** Kick pulse, pending delayed pulse and shockwave ring. */
export function stepKickPulse(s: TunnelState, i: TunnelInput): void {
  s.kickPulse *= 0.92;
  if (s.pendingPulseMs !== null && i.nowMs >= s.pendingPulseMs) {
    startPulse(s);
    s.pendingPulseMs = null;
  }
  if (i.pulseEnabled && (i.bounce || i.energyZoom) && i.beatMode !== 'off' && i.kickHit && i.nowMs - s.lastKickMs > 150) {
    s.lastKickMs = i.nowMs;
    if (i.pulseDelay > 0) s.pendingPulseMs = i.nowMs + i.pulseDelay;
    else startPulse(s);
  }
  if (s.shockwaveActive) {
    s.shockwave += 0.025;
    s.shockwaveIntensity *= 0.97;
    if (s.shockwave > 1.2) {
      s.shockwaveActive = false;
      s.shockwaveIntensity = 0;
    }
  }
}

/** A free-running beat clock at `bpm` (the fallback tempo for null or 0); returns the beat pulse. */
export function stepBeatClock(s: TunnelState, nowMs: number, bpm: number | null, beatInMeasure: number): number {
  const period = 60000 / (bpm && bpm > 0 ? bpm : FALLBACK_BPM);
  if (nowMs - s.lastBeatMs >= period) {
    s.lastBeatMs = nowMs;
    s.beatPhase = 0;
    s.beatAmplitude = beatInMeasure === 1 ? 1 : 0.6;
  } else {
    s.beatPhase = (nowMs - s.lastBeatMs) / period;
  }
  s.beatAmplitude *= 0.94;
  return (1 - s.beatPhase) ** 2 * s.beatAmplitude;
}

/** The disc size the spring heads for. */
export function discTarget(energy: number, energyZoom: boolean, audioSensitivity: number, videoScale: number | undefined): number {
  if (energyZoom) return 5 * Math.min(1, energy * audioSensitivity * 3);
  const c = !videoScale ? 2 : Math.min(5, Math.max(0.1, videoScale));
  return Math.min(c * (1 + 0.5 * energy), 5);
}

/** One fixed step of the disc-size spring (stiffness 80, damping 6). */
export function stepDiscSize(s: TunnelState, target: number): void {
  s.discVelocity += FIXED_STEP * (80 * (target - s.discSize) - 6 * s.discVelocity);
  s.discSize += FIXED_STEP * s.discVelocity;
}

const TWO_PI = 2 * Math.PI;

/** Advances the whole scene state by one frame and writes what the frame shows in `out`. */
export function stepTunnel(s: TunnelState, i: TunnelInput, out: TunnelFrame): void {
  const E = i.energy;
  stepKickPulse(s, i);
  const F = stepBeatClock(s, i.nowMs, i.bpm, i.beatInMeasure);
  const tempoOn = i.pulseEnabled && i.masterPlaying;

  const scrollTarget = 6 * E + (tempoOn ? 4 * F * E : 0);
  s.scrollSpeed += (scrollTarget - s.scrollSpeed) * 0.05;
  s.scrollPos += FIXED_STEP * s.scrollSpeed;
  if (s.scrollPos > 1000) s.scrollPos -= 1000;
  s.shaderTime += 6 * E * FIXED_STEP;
  if (s.shaderTime > 10000) s.shaderTime -= 10000;

  stepDiscSize(s, discTarget(E, i.energyZoom, i.audioSensitivity, i.videoScale));
  const scale = i.pulseEnabled && (i.bounce || i.energyZoom) ? s.discSize * (1 + 0.5 * s.kickPulse) : s.discSize;
  // The far end follows the tube's turn as it stands before this frame's step.
  out.offsetX = -2 * Math.sin(s.rotation) * scale;
  out.offsetY = 2 * Math.cos(s.rotation) * scale;

  const speedTarget = (0.0001 + 0.015 * Math.min(1, E * i.audioSensitivity * 2.5)) * (tempoOn ? 1 + 0.5 * F : 1);
  s.rotationSpeed += (speedTarget - s.rotationSpeed) * 0.08;
  s.rotation = (s.rotation + s.rotationSpeed) % TWO_PI;

  out.beatPulse = F;
  out.bpmPulse = tempoOn ? F : 0;
  out.scale = scale;
  out.rotation = s.rotation;
}
