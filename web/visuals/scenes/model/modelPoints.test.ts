import { describe, expect, it } from 'vitest';
import { Vector3 } from 'three';
import { createModelPulse, modelPathPosition, modelPointPositions, stepModelPulse } from './modelPoints';

describe('model point cloud', () => {
  it('keeps every fourth vertex, storing non-finite coordinates as 0', () => {
    // Nine vertices numbered by their x: points at vertices 0 and 4; vertex 8 has no group of four.
    const xyz = Array.from({ length: 9 }, (_, i) => [i, 10 + i, 20 + i]).flat();
    expect([...modelPointPositions(xyz)]).toEqual([0, 10, 20, 4, 14, 24]);
    expect([...modelPointPositions([1, 2, 3, 0, 0, 0, 0, 0, 0])]).toEqual([]);
    expect([...modelPointPositions([NaN, Infinity, 5, ...new Array(9).fill(0)])]).toEqual([0, 0, 5]);
    // Two coordinates per vertex: z is 0.
    expect([...modelPointPositions([1, 2, 0, 0, 0, 0, 0, 0, 7, 8, 0, 0, 0, 0, 0, 0], 2)]).toEqual([1, 2, 0, 7, 8, 0]);
  });

  /** Runs the pulse over bass values at 60 frames a second; the pulse after each frame. */
  function run(bass: number[], energyZoom = true) {
    const s = createModelPulse();
    return bass.map((b) => {
      stepModelPulse(s, b, energyZoom, 1 / 60);
      return s.pulse;
    });
  }
  /** A sharp rise to `level` held for `frames` frames, then quiet for as long. */
  const hit = (level: number, frames = 12) => [...new Array(frames).fill(level), ...new Array(frames).fill(0)];

  it('pulses on the first of every four sharp bass rises and fades 0.8 % a frame', () => {
    const bass = [...hit(0.9), ...hit(0.5), ...hit(0.6), ...hit(0.7), ...hit(0.4)];
    const pulse = run(bass);
    expect(pulse[0]).toBeCloseTo(0.9 * 0.992, 9);
    expect(pulse[1]).toBeCloseTo(0.9 * 0.992 ** 2, 9);
    // Rises two to four set nothing: the pulse only fades.
    expect(pulse[24 * 4 - 1]).toBeCloseTo(0.9 * 0.992 ** 96, 9);
    // The fifth rise is step 1 again.
    expect(pulse[24 * 4]).toBeCloseTo(0.4 * 0.992, 9);
  });

  it('counts no rise of 0.2 or less, none within 0.15 s of the last, and none with energy zoom off', () => {
    expect(run(hit(0.2))[0]).toBe(0);
    // A second rise 5 frames (83 ms) after the first falls in the cooldown and is not counted, so
    // the next rises are steps 2, 3, 4 and the one after is step 1.
    const early = [0.9, 0, 0, 0, 0.9, ...new Array(20).fill(0), ...hit(0.5), ...hit(0.5), ...hit(0.5), ...hit(0.3)];
    const pulse = run(early);
    expect(pulse.at(-24)).toBeCloseTo(0.3 * 0.992, 9);
    expect(run(hit(0.9), false).every((p) => p === 0)).toBe(true);
    // With energy zoom off the bass reads as 0, so switching it on under a held bass is a rise.
    const s = createModelPulse();
    stepModelPulse(s, 0.7, false, 1 / 60);
    stepModelPulse(s, 0.7, true, 1 / 60);
    expect(s.pulse).toBeCloseTo(0.7 * 0.992, 9);
  });

  it('circles a slow ellipse about its offset; in the tunnel the far end pulls it in', () => {
    const at = (t: number, tunnel = false) => modelPathPosition(t, 1, 2, 3, tunnel, new Vector3()).toArray();
    expect(at(0)).toEqual([16, 2, 3]);
    const quarter = Math.PI / 2 / 0.3;
    const [x, y, z] = at(quarter);
    expect(x).toBeCloseTo(1, 9);
    expect(y).toBeCloseTo(2 + 3 * Math.sin(Math.PI / 4), 9);
    expect(z).toBeCloseTo(13, 9);
    // At t = 3 pi / 0.6 the path comes to (1, 2 + 3 sin(3 pi / 4), -7): 93 from the far end (0, 0, -100), beyond the pull.
    const far = 3 * quarter;
    expect(at(far, true)).toEqual(at(far, false));
    // With an offset toward the far end, it is pulled by (1 - r / 80)^2 x 15 along the line to it.
    const free = modelPathPosition(0, -15, 0, -60, false, new Vector3());
    const pulled = modelPathPosition(0, -15, 0, -60, true, new Vector3());
    const r = free.distanceTo(new Vector3(0, 0, -100));
    expect(pulled.distanceTo(free)).toBeCloseTo((1 - r / 80) ** 2 * 15, 9);
    expect(pulled.distanceTo(new Vector3(0, 0, -100))).toBeCloseTo(r - (1 - r / 80) ** 2 * 15, 9);
  });
});
