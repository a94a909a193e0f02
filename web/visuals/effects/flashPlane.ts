import { AdditiveBlending, Color, MeshBasicMaterial, PlaneGeometry, Vector3, type Camera, type Object3D } from 'three';

// One quad serves both flashes and every mount of them; it is never disposed.
export const flashPlaneGeometry = new PlaneGeometry(100, 100);

/**
 * A full-screen additive wash. It ignores the fog: the planes stand at the origin, beyond the
 * fog's far depth from the LED wall's camera, and a fogged additive plane adds nothing.
 */
export function createFlashMaterial(colour: string): MeshBasicMaterial {
  return new MeshBasicMaterial({
    color: new Color(colour),
    transparent: true,
    opacity: 0,
    depthTest: false,
    depthWrite: false,
    blending: AdditiveBlending,
    fog: false,
  });
}

const forward = new Vector3();

/**
 * Puts a flash plane square in front of the camera, `distance` along its view. A plane fixed at
 * the origin would be seen edge-on or from behind (culled) for half of every camera orbit.
 */
export function placeBeforeCamera(plane: Object3D, camera: Camera, distance: number): void {
  camera.getWorldDirection(forward);
  camera.getWorldPosition(plane.position).addScaledVector(forward, distance);
  camera.getWorldQuaternion(plane.quaternion);
}

/** How far in front of the camera the strobe and the hue wash sit. */
export const STROBE_DISTANCE = 1;
export const HUE_DISTANCE = 1.1;
