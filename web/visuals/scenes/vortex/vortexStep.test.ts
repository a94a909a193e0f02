import { describe, expect, it } from 'vitest';
import { clampFrameTime } from '../../scene/spring';
import { createVortexState, stepVortex, vortexWidth, type VortexFrame, type VortexInput } from './vortexStep';

function input(over: Partial<VortexInput> = {}): VortexInput {
  return {
    cymaticScale: 5,
    cymaticWidth: 4,
    builtWidth: 4,
    energy: 0.5,
    beat: 0,
    cameraRotateAroundVideo: true,
    energyZoom: false,
    audioSensitivity: 1,
    videoScale: 2,
    dt: 1 / 60,
    ...over,
  };
}
const frame = (): VortexFrame => ({ groupScale: 0, turn: 0, sphereScale: 0 });

describe('vortex pair', () => {
  it('adds half a turn on each change of the beat to 4 and reaches it smoothly', () => {
    const s = createVortexState(5, 4, 2);
    const out = frame();
    const beats = [1, 2, 3, 4, 4, 4, 1, 2, 3, 4];
    const targets: number[] = [];
    for (const beat of beats) {
      for (let k = 0; k < 30; k++) stepVortex(s, input({ beat }), out);
      targets.push(s.turnTarget);
    }
    expect(targets.map((t) => +(t / Math.PI).toFixed(6))).toEqual([0, 0, 0, 1, 1, 1, 1, 1, 1, 0]);
    // After the second half turn the target wraps to 0; the turn comes back from π smoothly.
    expect(out.turn).toBeGreaterThan(0);
    expect(out.turn).toBeLessThan(Math.PI);
    for (let k = 0; k < 600; k++) stepVortex(s, input({ beat: 4 }), out);
    expect(out.turn).toBeCloseTo(0, 6);
  });

  it.each([
    ['the camera not circling', { cameraRotateAroundVideo: false }],
    ['quiet music', { energy: 0.05 }],
  ])('does not turn with %s', (_name, over) => {
    const s = createVortexState(5, 4, 2);
    const out = frame();
    for (const beat of [3, 4, 1, 4]) stepVortex(s, input({ beat, ...over }), out);
    expect(s.turnTarget).toBe(0);
  });

  it('never turns without a master deck (beat 0)', () => {
    const s = createVortexState(5, 4, 2);
    const out = frame();
    for (let k = 0; k < 100; k++) stepVortex(s, input({ beat: 0 }), out);
    expect(out.turn).toBe(0);
  });

  it('shrinks the spheres toward 0 in silence with zoom on, and settles at videoScale with it off', () => {
    const zoom = createVortexState(5, 4, 2);
    const plain = createVortexState(5, 4, 3);
    const out = frame();
    for (let k = 0; k < 600; k++) stepVortex(zoom, input({ energy: 0, energyZoom: true }), out);
    expect(zoom.size.value).toBeCloseTo(0, 4);
    for (let k = 0; k < 600; k++) stepVortex(plain, input({ energy: 0.8, videoScale: 3 }), out);
    expect(out.sphereScale).toBeCloseTo(3, 4);
  });

  it.each([0.5, 3])('keeps the spheres near their size through a %s s frame and settles them', (long) => {
    // Silence with zoom on, then loud music: the size springs from 0 toward 5.
    const s = createVortexState(5, 4, 1);
    const out = frame();
    for (let k = 0; k < 600; k++) stepVortex(s, input({ energy: 0, energyZoom: true }), out);
    const sizes: number[] = [];
    for (const frameTime of [long, long, 1 / 60, 1 / 60, long]) {
      stepVortex(s, input({ energy: 1, energyZoom: true, dt: clampFrameTime(frameTime) }), out);
      sizes.push(out.sphereScale);
    }
    for (const size of sizes) {
      expect(size).toBeGreaterThanOrEqual(0);
      expect(size).toBeLessThan(7.5);
    }
    for (let k = 0; k < 600; k++) stepVortex(s, input({ energy: 1, energyZoom: true }), out);
    expect(out.sphereScale).toBeCloseTo(5, 4);
  });

  it('scales the group by the width spring relative to the built width', () => {
    const s = createVortexState(5, 2, 1);
    const out = frame();
    stepVortex(s, input({ cymaticWidth: 4, builtWidth: 4 }), out);
    expect(out.groupScale).toBeCloseTo((s.groupScale.value * s.width.value) / 4, 9);
    stepVortex(s, input({ builtWidth: 0 }), out);
    expect(out.groupScale).toBe(s.groupScale.value);
  });

  it.each([
    [4, 4],
    [0, 1],
    ['abc', 1],
    [0.01, 0.1],
  ])('reads cymaticWidth %s as %s', (raw, want) => {
    expect(vortexWidth(raw)).toBe(want);
  });
});
