import { describe, expect, it } from 'vitest';
import { Group, Mesh, PerspectiveCamera, Vector3 } from 'three';
import { defaultVisualizerParams } from '../../visualizerParams';
import { createBillboardPlacement, placeBillboard, type BillboardSettings } from './billboardPlacement';

const DT = 1 / 60;

function camera() {
  const c = new PerspectiveCamera(50, 16 / 9, 0.1, 1000);
  c.position.set(0, 3, 12);
  c.updateMatrixWorld();
  return c;
}

/** Places the billboard for `frames` frames inside a parent at `parentAt`. */
function place(settings: Partial<BillboardSettings>, frames = 1, video: number | null = 4 / 3, parentAt = new Vector3(0, 0, 0)) {
  const p = { ...defaultVisualizerParams, cymaticVisibility: 1, ...settings };
  const s = createBillboardPlacement(p);
  // A video that has not told its size keeps a stale aspect, which must not count.
  s.aspect = video ?? 4 / 3;
  s.hasWidth = video !== null;
  const parent = new Group();
  parent.position.copy(parentAt);
  const [g, m] = [new Group(), new Mesh()];
  parent.add(g);
  let placed = '';
  for (let f = 0; f < frames; f++) placed = placeBillboard(s, p, camera(), 16 / 9, DT, g, m);
  return { g, m, placed, s };
}

const near = (v: Vector3, x: number, y: number, z: number, digits = 6) => {
  expect(v.x).toBeCloseTo(x, digits);
  expect(v.y).toBeCloseTo(y, digits);
  expect(v.z).toBeCloseTo(z, digits);
};

describe('video billboard placement', () => {
  it('with the cymatic layer hidden sits at the world origin and grows toward covering the view', () => {
    const { g, m, placed } = place({ cymaticVisibility: 0 }, 1, 4 / 3, new Vector3(2, -1, 5));
    expect(placed).toBe('cover');
    near(g.position, -2, 1, -5);
    near(m.position, 0, 0, 0);
    const h = 2 * Math.tan((25 * Math.PI) / 180) * camera().position.length();
    const w = h * (16 / 9);
    // 16:9 is wider than the 4:3 video: the width covers the view, 2 % over.
    expect(m.scale.x).toBeCloseTo(1 + 0.15 * (1.02 * w - 1), 6);
    expect(m.scale.y).toBeCloseTo(1 + 0.15 * ((1.02 * w * 3) / 4 - 1), 6);
    // Before the video tells its size, the view's own shape.
    const unknown = place({ cymaticVisibility: 0 }, 300, null).m;
    near(unknown.scale, 1.02 * w, 1.02 * h, 1, 4);
  });

  it.each([
    ['floor', [0, 0.5, -3], 3],
    ['wall', [0, 0, 2], 3.5],
  ] as const)('over the %s: a fixed spot, the longer side %s x videoScale, the layer\'s own visibility', (shaderMode, [x, y, z], base) => {
    const { g, m, placed } = place({ shaderMode, videoScale: 1.2 }, 1, 4 / 3);
    expect(placed).toBe('fixed');
    near(g.position, x, y, z);
    near(m.position, 0, 0, 0);
    // Within 5 of the target size it takes it at once.
    near(m.scale, base * 1.2, (base * 1.2 * 3) / 4, 1);
  });

  it('over the floor, a size far from the target is approached 15 % a frame', () => {
    const { m } = place({ shaderMode: 'floor', videoScale: 4 }, 1, 1);
    // The target is 12 x 12, over 5 from 1 x 1.
    near(m.scale, 1 + 0.15 * 11, 1 + 0.15 * 11, 1);
  });

  it('elsewhere at the video position on springs, half a unit up, 4 long (8 in the camera ring)', () => {
    const settings = { shaderMode: 'snowflake', videoXPosition: 3, videoYPosition: -1, videoZPosition: 2, videoScale: 1 };
    const { g, m, placed } = place(settings, 600, 9 / 16);
    expect(placed).toBe('free');
    near(g.position, 3, -1, 2);
    near(m.position, 0, 0.5, 0);
    near(m.scale, 4 * (9 / 16), 4, 1);
    near(place({ ...settings, shaderMode: 'allCamera' }, 600, 2).m.scale, 8, 4, 1);
    // One frame in, the springs have only started from where they were toward the settings.
    const fresh = createBillboardPlacement(defaultVisualizerParams);
    const group = new Group();
    placeBillboard(fresh, { ...defaultVisualizerParams, ...settings, cymaticVisibility: 1 }, camera(), 16 / 9, DT, group, new Mesh());
    expect(group.position.x).toBeGreaterThan(defaultVisualizerParams.videoXPosition);
    expect(group.position.x).toBeLessThan(defaultVisualizerParams.videoXPosition + 0.5);
  });
});
