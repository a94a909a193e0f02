import { describe, expect, it } from 'vitest';
import { Mesh, PerspectiveCamera, Vector3 } from 'three';
import { createFlashMaterial, flashPlaneGeometry, placeBeforeCamera } from './flashPlane';

describe('flash plane', () => {
  it.each([
    ['in front of the origin', new Vector3(0, 2, 8)],
    ['behind the origin, as an orbit passes', new Vector3(3, 1, -9)],
    ['beside it', new Vector3(10, 0, 0)],
  ])('covers the view of a camera %s, facing it', (_name, at) => {
    const camera = new PerspectiveCamera(60, 16 / 9, 0.1, 1000);
    camera.position.copy(at);
    camera.lookAt(0, -1.3, -2);
    camera.updateMatrixWorld();
    const plane = new Mesh(flashPlaneGeometry, createFlashMaterial('#ffffff'));
    placeBeforeCamera(plane, camera, 1);
    plane.updateMatrixWorld();
    // In view space the plane is centred on the axis, one unit ahead, its face toward the camera.
    const centre = plane.getWorldPosition(new Vector3()).applyMatrix4(camera.matrixWorldInverse);
    expect(centre.x).toBeCloseTo(0, 9);
    expect(centre.y).toBeCloseTo(0, 9);
    expect(centre.z).toBeCloseTo(-1, 9);
    const normal = new Vector3(0, 0, 1).applyQuaternion(plane.quaternion).transformDirection(camera.matrixWorldInverse);
    expect(normal.z).toBeCloseTo(1, 9);
  });
});
