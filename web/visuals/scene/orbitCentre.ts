import { Vector3, type Camera } from 'three';

// The point the camera rig circles and looks at, kept with the camera: scene pieces that are
// placed relative to the orbit (the backdrops) read the very point the rig used this frame.
const KEY = 'orbitCentre';

/** The rig's look-at point; the origin until the rig has placed the camera. */
export function orbitCentreOf(camera: Camera): Vector3 {
  let centre = camera.userData[KEY] as Vector3 | undefined;
  if (!centre) {
    centre = new Vector3();
    camera.userData[KEY] = centre;
  }
  return centre;
}

export function setOrbitCentre(camera: Camera, x: number, y: number, z: number): void {
  orbitCentreOf(camera).set(x, y, z);
}
