import { AdditiveBlending, Color, MeshBasicMaterial, PlaneGeometry } from 'three';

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
