import { advanceSpring, type SpringState } from '../../scene/spring';

// The cymatic field's motion per frame: turning, breath, kick bounce, the sphere's explosion
// and the springs of size, width and opacity. Plain state and a pure step, so a test can run
// it frame by frame on made-up audio.

export interface CymaticMotion {
  scale: SpringState;
  width: SpringState;
  opacity: SpringState;
  videoScale: SpringState;
  videoOpacity: SpringState;
  breath: SpringState;
  smoothedBass: number;
  kickGate: number;
  sphereGate: number;
  explosion: SpringState;
  lastExplosion: number;
  wide: boolean;
  widthTarget: number;
  large: boolean;
  bounceTarget: number;
  lastKick: number;
  pendingPulse: number | null;
  pendingIntensity: number;
  rotation: { x: number; y: number; z: number };
}

export interface CymaticSettings {
  shaderMode: string;
  cymaticScale: number;
  cymaticWidth: number;
  cymaticVisibility: number;
  videoScale: number;
  videoVisibility: number;
  rotateX: boolean;
  rotateY: boolean;
  rotateZ: boolean;
  bounce: boolean;
  pulseEnabled: boolean;
  pulseDelay: number;
  energyZoom: boolean;
  cameraRotateAroundVideo: boolean;
}

export interface CymaticAudio {
  bass: number;
  mid: number;
  high: number;
  kickHit: boolean;
  kickIntensity: number;
}

const spring = (value: number): SpringState => ({ value, velocity: 0 });

export function createCymaticMotion(p: Pick<CymaticSettings, 'cymaticScale' | 'cymaticWidth' | 'cymaticVisibility' | 'videoScale' | 'videoVisibility'>): CymaticMotion {
  return {
    scale: spring(p.cymaticScale),
    width: spring(p.cymaticWidth),
    opacity: spring(p.cymaticVisibility),
    videoScale: spring(p.videoScale),
    videoOpacity: spring(p.videoVisibility),
    breath: spring(1),
    smoothedBass: 0,
    kickGate: 0,
    sphereGate: 0,
    explosion: spring(0),
    lastExplosion: 0,
    wide: true,
    widthTarget: 2,
    large: true,
    bounceTarget: p.cymaticScale,
    lastKick: 0,
    pendingPulse: null,
    pendingIntensity: 0,
    rotation: { x: 0, y: 0, z: 0 },
  };
}

const TURN = 2 * Math.PI;
const clamp01 = (v: number) => Math.min(1, Math.max(0, v));

/** A kick's pulse: the field toggles between narrow and wide, and between small and large. */
export function firePulse(s: CymaticMotion, intensity: number, cymaticScale: number): void {
  s.wide = !s.wide;
  s.widthTarget = s.wide ? 1.8 + 0.7 * intensity : 0.6 - 0.3 * intensity;
  s.width.velocity = (s.widthTarget - s.width.value) * (12 + 8 * intensity);
  s.large = !s.large;
  s.bounceTarget = cymaticScale * (s.large ? 1 + 0.3 * intensity : 0.5 - 0.25 * intensity);
  s.scale.velocity = (s.bounceTarget - s.scale.value) * (15 + 10 * intensity);
}

/** One frame: dt in seconds (already clamped), now in milliseconds. */
export function stepCymaticMotion(s: CymaticMotion, p: CymaticSettings, a: CymaticAudio, dt: number, now: number): void {
  const I = (a.mid + a.high) / 2;
  const sphere = p.shaderMode === 'sphere';
  const r = s.rotation;

  if (p.shaderMode === 'vortex') {
    r.z += (0.1 + 3 * Math.min(1, 2.5 * I)) * dt;
  } else {
    if (p.rotateZ) r.z -= 3 * a.high * dt;
    if (p.rotateX) r.x += 2.5 * a.mid * dt;
    if (p.rotateY) r.y += 2 * I * dt;
  }

  s.kickGate = I > 0.35 ? Math.min(1, s.kickGate + 2 * dt) : Math.max(0, s.kickGate - 4 * dt);
  s.smoothedBass += 0.08 * (a.bass - s.smoothedBass);

  if (p.bounce) {
    const b = s.breath;
    const target = 0.92 + Math.min(s.smoothedBass / 0.8, 1) * 0.2;
    b.velocity += (target - b.value) * 40 * dt;
    b.velocity *= Math.exp(-6 * dt);
    b.value += b.velocity * dt;

    if (s.pendingPulse !== null && now >= s.pendingPulse) {
      s.pendingPulse = null;
      firePulse(s, s.pendingIntensity, p.cymaticScale);
    }
    if (p.pulseEnabled && a.kickHit && s.kickGate > 0.2 && now - s.lastKick > 180) {
      s.lastKick = now;
      if (p.pulseDelay > 0) {
        s.pendingPulse = now + p.pulseDelay;
        s.pendingIntensity = a.kickIntensity;
      } else {
        firePulse(s, a.kickIntensity, p.cymaticScale);
      }
    }

    const sc = s.scale;
    sc.velocity += 60 * (s.bounceTarget * b.value - sc.value) * dt;
    sc.velocity *= Math.exp(-8 * dt);
    sc.value += sc.velocity * dt;
    sc.value = Math.min(2.5 * p.cymaticScale, Math.max(0.05 * p.cymaticScale, sc.value));
  } else {
    s.breath.value = 1;
    s.breath.velocity = 0;
  }

  if (sphere) {
    s.sphereGate = I > 0.4 ? Math.min(1, s.sphereGate + 1.5 * dt) : Math.max(0, s.sphereGate - 3 * dt);
    if (a.kickHit && s.sphereGate > 0.6 && now - s.lastExplosion > 400) {
      s.lastExplosion = now;
      s.explosion.value = 1;
      s.explosion.velocity = -8;
    }
    advanceSpring(s.explosion, 0, 80, 12, dt);
    if (s.explosion.value < 0) s.explosion.value = 0;
    if (!p.bounce && !p.energyZoom && !p.cameraRotateAroundVideo) r.x += 0.15 * dt;
  }
  r.x %= TURN;
  r.y %= TURN;
  r.z %= TURN;

  advanceSpring(s.scale, p.cymaticScale, 60, 8, dt);
  advanceSpring(s.width, sphere && p.bounce ? s.widthTarget : p.cymaticWidth, 40, 5, dt);
  advanceSpring(s.videoScale, p.videoScale, 60, 8, dt);
  advanceSpring(s.opacity, p.cymaticVisibility, 60, 8, dt);
  s.opacity.value = clamp01(s.opacity.value);
  advanceSpring(s.videoOpacity, p.videoVisibility, 60, 8, dt);
  s.videoOpacity.value = clamp01(s.videoOpacity.value);
}

/** The object's uniform scale: the springs' size and spread over the spread it was built at. */
export function cymaticObjectScale(s: CymaticMotion, builtWidth: number): number {
  return builtWidth > 0 ? (s.scale.value * s.width.value) / builtWidth : s.scale.value;
}
