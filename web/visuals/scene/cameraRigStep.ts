import { advanceSpring, lerp, type SpringState } from './spring';

// The camera rig's per-frame motion as plain maths over a state object, so the component
// only copies the outcome onto the camera.

export interface CameraRigState {
  fovDip: SpringState;
  lastDipMs: number;
  follow: [SpringState, SpringState, SpringState];
  position: [SpringState, SpringState, SpringState];
  orbitAngle: number;
  orbitSpeed: number;
  /** Shared by the orbit angle's settle spring and the orbit speed spring. */
  angularVelocity: number;
  bounce: SpringState;
  lastBounceMs: number;
  shakeX: number;
  shakeY: number;
  zoom: SpringState;
  energy: number;
}

const spring = (value = 0): SpringState => ({ value, velocity: 0 });

export function createCameraRigState(videoX: number, videoY: number, videoZ: number): CameraRigState {
  return {
    fovDip: spring(),
    lastDipMs: 0,
    follow: [spring(videoX), spring(videoY), spring(videoZ)],
    position: [spring(0), spring(2), spring(8)],
    orbitAngle: 0,
    orbitSpeed: 0,
    angularVelocity: 0,
    bounce: spring(),
    lastBounceMs: 0,
    shakeX: 0,
    shakeY: 0,
    zoom: spring(),
    energy: 0,
  };
}

export interface CameraRigInput {
  shaderMode: string;
  pulseEnabled: boolean;
  energyZoom: boolean;
  cameraRotateAroundVideo: boolean;
  hasVideo: boolean;
  videoX: number;
  videoY: number;
  videoZ: number;
  bass: number;
  mid: number;
  high: number;
  energy: number;
  kickHit: boolean;
  kickIntensity: number;
  clickEnvelope: number;
  estimatedBPM: number;
  /** Scene clock, seconds. */
  t: number;
  /** Page clock, milliseconds. */
  nowMs: number;
  /** Frame time, already clamped to 0.1 s. */
  dt: number;
  random(): number;
}

/** What the rig does to the camera this frame; `place` false leaves position and aim alone. */
export interface CameraRigOutput {
  fov: number;
  place: boolean;
  x: number;
  y: number;
  z: number;
  lookX: number;
  lookY: number;
  lookZ: number;
}

function placeAt(out: CameraRigOutput, x: number, y: number, z: number, lx: number, ly: number, lz: number): void {
  out.place = true;
  out.x = x;
  out.y = y;
  out.z = z;
  out.lookX = lx;
  out.lookY = ly;
  out.lookZ = lz;
}

/** Advances the rig one frame. `out.x/y/z` must hold the camera's current position on entry. */
export function stepCameraRig(s: CameraRigState, i: CameraRigInput, currentFov: number, out: CameraRigOutput): void {
  const { dt } = i;
  out.place = false;

  if (i.pulseEnabled && i.energyZoom && i.kickHit && i.nowMs - s.lastDipMs > 150 && i.kickIntensity > 0.6) {
    s.fovDip.value = -15 * i.kickIntensity;
    s.fovDip.velocity = 0;
    s.lastDipMs = i.nowMs;
  }
  advanceSpring(s.fovDip, 0, 80, 8, dt);
  out.fov = lerp(currentFov, 60 + s.fovDip.value + (i.energyZoom ? 5 * i.bass : 0), 0.15);

  if (i.shaderMode === 'tunnel') {
    const tx = 0.3 * Math.sin(0.5 * i.t) * (1 + i.mid);
    const ty = 0.2 * Math.cos(0.3 * i.t) * (1 + i.bass);
    placeAt(out, lerp(out.x, tx, 0.05), lerp(out.y, ty, 0.05), lerp(out.z, 5, 0.05), 0, 0, -50);
    return;
  }
  if (i.shaderMode === 'ledWall') return;

  const fx = i.hasVideo ? i.videoX : 0;
  const fy = i.hasVideo ? i.videoY : 0;
  const fz = i.hasVideo ? i.videoZ : 0;
  advanceSpring(s.follow[0], fx, 40, 5, dt);
  advanceSpring(s.follow[1], fy, 40, 5, dt);
  advanceSpring(s.follow[2], fz, 40, 5, dt);
  const Fx = s.follow[0].value;
  const Fy = s.follow[1].value;
  const Fz = s.follow[2].value;
  const px = s.position[0];
  const py = s.position[1];
  const pz = s.position[2];

  if (!i.cameraRotateAroundVideo) {
    if (i.shaderMode === 'vortex') {
      advanceSpring(px, 0, 80, 6, dt);
      advanceSpring(py, 0, 80, 6, dt);
      advanceSpring(pz, 12, 80, 6, dt);
      placeAt(out, px.value, py.value, pz.value, 0, -1, 5);
      return;
    }
    s.angularVelocity += (15 * (Math.PI / 2 - s.orbitAngle) - 6 * s.angularVelocity) * dt;
    s.orbitAngle += s.angularVelocity * dt;
    advanceSpring(px, Fx, 12, 5, dt);
    advanceSpring(py, Fy + 2, 12, 5, dt);
    advanceSpring(pz, Fz + 8, 12, 5, dt);
    placeAt(out, px.value, py.value, pz.value, Fx, Fy, Fz);
    return;
  }

  const e = i.energy;
  s.energy = e;
  let w = 0;
  if (e > 0.05) {
    const bpm = i.estimatedBPM;
    w =
      bpm > 60 && bpm < 200
        ? ((2 * Math.PI) / ((32 * 60) / bpm)) * (1 + 0.5 * (i.mid + i.high)) * dt
        : ((3.5 * (i.mid + i.high)) / 2) * dt;
  }
  s.angularVelocity += (25 * (w - s.orbitSpeed) - 5 * s.angularVelocity) * dt;
  s.orbitSpeed += s.angularVelocity * dt;
  s.orbitAngle += s.orbitSpeed;

  const sphere = i.shaderMode === 'sphere';
  if (sphere) {
    if (i.kickHit && i.nowMs - s.lastBounceMs > 200) {
      s.lastBounceMs = i.nowMs;
      s.bounce.velocity = -15 * (1 + 2 * i.kickIntensity);
    }
    advanceSpring(s.bounce, 0, 60, 8, dt);
    if (i.clickEnvelope > 0.5) {
      const a = 0.3 * (i.clickEnvelope - 0.5);
      s.shakeX = (i.random() - 0.5) * a;
      s.shakeY = (i.random() - 0.5) * a;
    }
    s.shakeX *= 0.85;
    s.shakeY *= 0.85;
  } else {
    s.bounce.value = 0;
    s.shakeX = 0;
    s.shakeY = 0;
  }
  if (sphere && i.energyZoom) advanceSpring(s.zoom, -3 * i.bass, 40, 6, dt);
  else s.zoom.value *= 0.95;

  const radius = Math.max(2, 8 + 2 * e + s.bounce.value + s.zoom.value);
  const wobble = e > 0.05 ? 1.5 * Math.sin(0.3 * i.t) * e : 0;
  const lift = e > 0.05 ? 1.5 * i.high : 0;
  advanceSpring(px, Fx + Math.cos(s.orbitAngle) * radius + s.shakeX, 20, 4.5, dt);
  advanceSpring(py, Fy + wobble + lift + 2 + s.shakeY, 20, 4.5, dt);
  advanceSpring(pz, Fz + Math.sin(s.orbitAngle) * radius, 20, 4.5, dt);
  placeAt(out, px.value, py.value, pz.value, Fx, Fy, Fz);
}
