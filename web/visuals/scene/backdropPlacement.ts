import type { Object3D, Vector3 } from 'three';

/**
 * Puts a backdrop plane `distance` behind the orbit's centre as seen from the camera, at a
 * fixed height, its face turned toward the camera. The backdrop thus turns with the camera
 * around the centre and stays in view at every orbit angle. With the camera straight above
 * the centre (no horizontal direction) it goes behind the centre along −z, where the resting
 * camera sees it.
 */
export function placeBehindOrbitCentre(object: Object3D, camera: Vector3, centre: Vector3, distance: number, height: number): void {
  let dx = centre.x - camera.x;
  let dz = centre.z - camera.z;
  const length = Math.hypot(dx, dz);
  if (length > 1e-6) {
    dx /= length;
    dz /= length;
  } else {
    dx = 0;
    dz = -1;
  }
  object.position.set(centre.x + dx * distance, height, centre.z + dz * distance);
  // A plane faces +z; turned by θ about y it faces (sin θ, 0, cos θ), here back along (dx, dz).
  object.rotation.set(0, Math.atan2(-dx, -dz), 0);
}
