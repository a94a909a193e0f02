import { describe, expect, it } from 'vitest';
import { Group, Mesh, PerspectiveCamera, Quaternion, Vector3 } from 'three';
import { defaultVisualizerParams } from '../../visualizerParams';
import { createWebcamPlacement, placeWebcam, type WebcamPlacementSettings } from './webcamPlacement';

const DT = 1 / 60;

function view() {
  const camera = new PerspectiveCamera(60, 16 / 9, 0.1, 1000);
  camera.position.set(3, 2, 10);
  camera.lookAt(0, 0, 0);
  camera.updateMatrixWorld();
  return camera;
}

/** Places the layer for `frames` frames and returns its group, facing group and plane. */
function place(settings: Partial<WebcamPlacementSettings>, frames = 1, aspect = 4 / 3, t = 1.3) {
  const p = { ...defaultVisualizerParams, cymaticVisibility: 1, webcamPinTopRight: false, webcamMirror: false, ...settings };
  const s = createWebcamPlacement(p);
  s.aspect = aspect;
  const [g, facing, m] = [new Group(), new Group(), new Mesh()];
  const camera = view();
  for (let f = 0; f < frames; f++) placeWebcam(s, p, camera, 16 / 9, t, DT, g, facing, m);
  return { g, facing, m, camera, s };
}

const near = (v: Vector3, x: number, y: number, z: number) => {
  expect(v.x).toBeCloseTo(x, 6);
  expect(v.y).toBeCloseTo(y, 6);
  expect(v.z).toBeCloseTo(z, 6);
};

describe('webcam plane placement', () => {
  it.each([
    // mode, group position, longer side per unit of webcamScale
    ['floor', [0, 0.5, -3], 6],
    ['wall', [0, 0, 2], 7],
  ] as const)('%s: a fixed spot, facing the camera, sized from the picture', (shaderMode, [x, y, z], base) => {
    const { g, facing, m, camera } = place({ shaderMode, webcamScale: 1.5 });
    near(g.position, x, y, z);
    near(m.position, 0, 0, 0);
    // A 4:3 picture: the width is the longer side.
    near(m.scale, base * 1.5, (base * 1.5 * 3) / 4, 1);
    expect(facing.quaternion.equals(camera.quaternion)).toBe(true);
  });

  it('elsewhere follows the video position on springs, half a unit up, mirrored when asked', () => {
    const settings = { shaderMode: 'snowflake', videoXPosition: 4, videoYPosition: -2, videoZPosition: 1, webcamScale: 1, webcamMirror: true };
    const { g, m, s } = place(settings, 600, 9 / 16);
    near(g.position, 4, -2, 1);
    near(m.position, 0, 0.5, 0);
    // A portrait picture: the height is the longer side, 8 units; mirrored, the width is negative.
    near(m.scale, -8 * (9 / 16), 8, 1);
    expect(s.size.value).toBeCloseTo(1, 6);
    // After one frame the springs have only begun to move from where they started.
    const start = { ...defaultVisualizerParams, videoXPosition: 0, videoYPosition: 0, videoZPosition: 0 };
    const one = createWebcamPlacement(start);
    const group = new Group();
    placeWebcam(one, { ...start, ...settings, cymaticVisibility: 1, webcamPinTopRight: false }, view(), 16 / 9, 0, DT, group, new Group(), new Mesh());
    expect(group.position.x).toBeGreaterThan(0);
    expect(group.position.x).toBeLessThan(0.2);
  });

  it('on the LED wall keeps within the wall and, orbiting, sways instead of facing the camera', () => {
    const t = 2.1;
    const { g, facing, m } = place({ shaderMode: 'ledWall', cameraRotateAroundVideo: true, videoXPosition: 2, videoYPosition: 1, videoZPosition: 0, webcamScale: 5 }, 600, 4 / 3, t);
    // Placed where the video is, at once; a z of 0 stands for -20.
    near(g.position, 2, 1, -20);
    expect(facing.quaternion.equals(new Quaternion())).toBe(true);
    expect(g.rotation.y).toBeCloseTo(0.5 * Math.sin(0.9 * t), 9);
    // 45 x 5 high is over the wall's limits at depth 55; capped to the height, 4:3 is still too
    // wide, so the width cap decides; the aspect is kept.
    const span = 2 * Math.tan((40 * Math.PI) / 180) * 95;
    const maxHeight = (2.2 * span * 55) / 95;
    const maxWidth = (span * (16 / 9) * 1.29 * 55) / 95;
    expect(m.scale.x).toBeCloseTo(maxWidth, 6);
    expect(m.scale.y).toBeCloseTo((maxWidth * 3) / 4, 6);
    // A portrait picture meets only the height cap.
    const portrait = place({ shaderMode: 'ledWall', videoZPosition: 0, webcamScale: 5 }, 600, 1 / 2).m;
    expect(portrait.scale.y).toBeCloseTo(maxHeight, 6);
    expect(portrait.scale.x).toBeCloseTo(maxHeight / 2, 6);
  });

  it('with the cymatic layer hidden grows toward covering the whole view', () => {
    const { g, m, camera } = place({ shaderMode: 'snowflake', cymaticVisibility: 0 }, 1, 4 / 3);
    near(g.position, 0, 0, 0);
    // The view at the camera's distance from the origin is 16:9, wider than the picture: the width covers it.
    const h = 2 * Math.tan(Math.PI / 6) * camera.position.length();
    const w = h * (16 / 9);
    const cover = [1.02 * w, (1.02 * w * 3) / 4];
    // One frame moves 15 % of the way from 1 x 1.
    expect(m.scale.x).toBeCloseTo(1 + 0.15 * (cover[0] - 1), 6);
    expect(m.scale.y).toBeCloseTo(1 + 0.15 * (cover[1] - 1), 6);
    const settled = place({ shaderMode: 'snowflake', cymaticVisibility: 0 }, 300, 4 / 3).m;
    expect(settled.scale.x).toBeCloseTo(cover[0], 4);
    expect(settled.scale.y).toBeCloseTo(cover[1], 4);
  });

  it('pinned, moves a tenth of the way each frame toward the view\'s top-right corner, 5 ahead', () => {
    const { g, m, camera } = place({ shaderMode: 'floor', webcamPinTopRight: true, webcamScale: 1 }, 1, 16 / 9);
    const v = 2 * Math.tan(Math.PI / 6) * 5;
    const u = v * (16 / 9);
    const [pw, ph] = [1, 1 / (16 / 9)];
    const corner = new Vector3(u / 2 - pw / 2 - 0.3, v / 2 - ph / 2 - 0.3, -5).applyMatrix4(camera.matrixWorld);
    near(g.position, 0.1 * corner.x, 0.1 * corner.y, 0.1 * corner.z);
    near(m.scale, pw, ph, 1);
    const settled = place({ shaderMode: 'floor', webcamPinTopRight: true, webcamScale: 1 }, 400, 16 / 9).g;
    near(settled.position, corner.x, corner.y, corner.z);
  });
});
