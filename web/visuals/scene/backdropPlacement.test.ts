import { describe, expect, it } from 'vitest';
import { Mesh, PerspectiveCamera, PlaneGeometry, Vector3 } from 'three';
import { placeBehindOrbitCentre } from './backdropPlacement';

// The image backdrop (30 × 30, 15 behind the centre, height 0) and the spectrum wall
// (30 × 18, 25 behind, height 2), seen by the rig's camera circling the centre at radius r and
// 2 above it, looking at it, at every whole degree of the orbit. Outside the sphere mode the
// orbit's radius is 8 + 2 × energy.
const BACKDROPS = [
  { name: 'image', width: 30, height: 30, distance: 15, y: 0 },
  { name: 'wall', width: 30, height: 18, distance: 25, y: 2 },
];
const CENTRES = [new Vector3(0, 0, 0), new Vector3(3, 1, -4)];

function orbitCamera(centre: Vector3, radius: number, degrees: number): PerspectiveCamera {
  const a = (degrees * Math.PI) / 180;
  const camera = new PerspectiveCamera(60, 16 / 9, 0.1, 1000);
  camera.position.set(centre.x + Math.cos(a) * radius, centre.y + 2, centre.z + Math.sin(a) * radius);
  camera.lookAt(centre);
  camera.updateMatrixWorld();
  return camera;
}

/** Share of the plane's grid of sample points that lands inside the camera's picture. */
function shareInView(mesh: Mesh, camera: PerspectiveCamera, width: number, height: number): number {
  mesh.updateMatrixWorld();
  let inside = 0;
  let all = 0;
  const p = new Vector3();
  for (let i = 0; i <= 10; i++) {
    for (let j = 0; j <= 10; j++) {
      p.set((i / 10 - 0.5) * width, (j / 10 - 0.5) * height, 0).applyMatrix4(mesh.matrixWorld).project(camera);
      all++;
      if (Math.abs(p.x) <= 1 && Math.abs(p.y) <= 1 && p.z < 1) inside++;
    }
  }
  return inside / all;
}

describe('placeBehindOrbitCentre', () => {
  for (const b of BACKDROPS) {
    for (const centre of CENTRES) {
      it.each([8, 9, 10])(`keeps the ${b.name} in view around centre (${centre.toArray()}) at radius %s`, (radius) => {
        const mesh = new Mesh(new PlaneGeometry(b.width, b.height));
        const toCamera = new Vector3();
        const normal = new Vector3();
        for (let degrees = 0; degrees < 360; degrees++) {
          const camera = orbitCamera(centre, radius, degrees);
          placeBehindOrbitCentre(mesh, camera.position, centre, b.distance, b.y);
          const where = `${degrees}°`;
          // Behind the centre on the camera's line of sight, at its distance and height.
          expect(Math.hypot(mesh.position.x - centre.x, mesh.position.z - centre.z), where).toBeCloseTo(b.distance, 9);
          expect(mesh.position.y, where).toBe(b.y);
          toCamera.subVectors(camera.position, mesh.position).setY(0).normalize();
          const behind = new Vector3().subVectors(centre, camera.position).setY(0).normalize();
          expect(new Vector3().subVectors(mesh.position, centre).setY(0).normalize().dot(behind), where).toBeCloseTo(1, 9);
          // Its face turned to the camera, so the picture is not seen mirrored.
          normal.set(0, 0, 1).applyEuler(mesh.rotation);
          expect(normal.dot(toCamera), where).toBeCloseTo(1, 9);
          // Most of it is in the picture (its middle is always; the view cuts off the rest).
          expect(shareInView(mesh, camera, b.width, b.height), where).toBeGreaterThan(0.2);
        }
      });
    }
  }

  it('stands behind the centre along −z when the camera is straight above it', () => {
    const mesh = new Mesh(new PlaneGeometry(30, 30));
    placeBehindOrbitCentre(mesh, new Vector3(1, 9, 2), new Vector3(1, 0, 2), 15, 0);
    expect(mesh.position.toArray()).toEqual([1, 0, -13]);
    expect(mesh.rotation.y).toBeCloseTo(0, 12);
  });
});
