import { describe, expect, it } from 'vitest';
import { createCameraRigState, stepCameraRig, type CameraRigInput, type CameraRigOutput } from './cameraRigStep';

const input = (over: Partial<CameraRigInput> = {}): CameraRigInput => ({
  shaderMode: 'ledWall',
  pulseEnabled: true,
  energyZoom: true,
  cameraRotateAroundVideo: true,
  hasVideo: true,
  videoX: 0,
  videoY: -1.3,
  videoZ: -2,
  bass: 0,
  mid: 0,
  high: 0,
  energy: 0,
  kickHit: false,
  kickIntensity: 0,
  clickEnvelope: 0,
  estimatedBPM: 0,
  t: 0,
  nowMs: 1000,
  dt: 1 / 60,
  random: () => 0.5,
  ...over,
});

const output = (): CameraRigOutput => ({ fov: 60, place: false, x: 0, y: 2, z: 8, lookX: 0, lookY: 0, lookZ: 0 });

describe('camera rig', () => {
  it('in the LED wall mode only moves the field of view and leaves the springs alone', () => {
    const s = createCameraRigState(0, -1.3, -2);
    const out = output();
    stepCameraRig(s, input({ bass: 1 }), 60, out);
    expect(out.place).toBe(false);
    expect(out.fov).toBeCloseTo(60 + 0.15 * 5, 9);
    expect(s.position.map((p) => p.value)).toEqual([0, 2, 8]);
  });

  it('dips the field of view on a strong kick only, at most every 150 ms', () => {
    const s = createCameraRigState(0, 0, 0);
    stepCameraRig(s, input({ kickHit: true, kickIntensity: 0.6 }), 60, output());
    expect(s.lastDipMs).toBe(0);
    stepCameraRig(s, input({ kickHit: true, kickIntensity: 1, dt: 0 }), 60, output());
    expect(s.fovDip.value).toBe(-15);
    stepCameraRig(s, input({ kickHit: true, kickIntensity: 0.9, nowMs: 1100, dt: 0 }), 60, output());
    expect(s.fovDip.value).toBe(-15);
  });

  it('in the tunnel settles at z = 5 looking down the tunnel, fov 60 without energy zoom', () => {
    const s = createCameraRigState(0, 0, 0);
    const out = output();
    let fov = 60;
    for (let f = 0; f < 600; f++) {
      stepCameraRig(s, input({ shaderMode: 'tunnel', energyZoom: false, bass: 0.5, t: f / 60 }), fov, out);
      fov = out.fov;
    }
    expect(out.z).toBeCloseTo(5, 3);
    expect([out.lookX, out.lookY, out.lookZ]).toEqual([0, 0, -50]);
    expect(fov).toBeCloseTo(60, 9);
  });

  it('without orbiting springs to just above and in front of the followed video', () => {
    const s = createCameraRigState(0, 0, 0);
    const out = output();
    for (let f = 0; f < 1200; f++) stepCameraRig(s, input({ shaderMode: 'sphere', cameraRotateAroundVideo: false }), 60, out);
    expect(out.x).toBeCloseTo(0, 3);
    expect(out.y).toBeCloseTo(-1.3 + 2, 3);
    expect(out.z).toBeCloseTo(-2 + 8, 3);
    expect(s.orbitAngle).toBeCloseTo(Math.PI / 2, 3);
  });
});
