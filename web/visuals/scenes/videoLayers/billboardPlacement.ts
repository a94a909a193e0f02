// Where the video billboard goes each frame, apart from the scene code so it can be run on
// plain objects: filling the view when the cymatic layer is hidden, at a fixed spot over the
// spectrum floor and wall, elsewhere at the video position on springs.
import { Vector3, type Object3D, type PerspectiveCamera } from 'three';
import { advanceSpring, type SpringState } from '../../scene/spring';
import type { VisualizerParams } from '../../visualizerParams';
import { coverSize, fitSize, type PlaneSize } from './layerPlacement';

export type BillboardSettings = Pick<
  VisualizerParams,
  'shaderMode' | 'cymaticVisibility' | 'videoXPosition' | 'videoYPosition' | 'videoZPosition' | 'videoScale'
>;

export interface BillboardPlacement {
  /** The video's width / height. */
  aspect: number;
  /** Whether the video has told its size yet. */
  hasWidth: boolean;
  x: SpringState;
  y: SpringState;
  z: SpringState;
  size: SpringState;
  scale: Vector3;
  target: Vector3;
  fit: PlaneSize;
}

const spring = (value: number): SpringState => ({ value, velocity: 0 });

export function createBillboardPlacement(p: Pick<VisualizerParams, 'videoXPosition' | 'videoYPosition' | 'videoZPosition' | 'videoScale'>): BillboardPlacement {
  return {
    aspect: 16 / 9,
    hasWidth: false,
    x: spring(p.videoXPosition),
    y: spring(p.videoYPosition),
    z: spring(p.videoZPosition),
    size: spring(p.videoScale),
    scale: new Vector3(1, 1, 1),
    target: new Vector3(),
    fit: { width: 1, height: 1 },
  };
}

/**
 * One frame of placement of the group `g` (its parent may be moved by the scene) and the
 * plane `m`. Returns which placement applied: 'cover' (the whole view), 'fixed' (over the
 * floor or the wall, where the layer's own visibility sets the opacity) or 'free'.
 */
export function placeBillboard(
  s: BillboardPlacement,
  p: BillboardSettings,
  camera: PerspectiveCamera,
  viewAspect: number,
  dt: number,
  g: Object3D,
  m: Object3D,
): 'cover' | 'fixed' | 'free' {
  advanceSpring(s.x, p.videoXPosition, 40, 5, dt);
  advanceSpring(s.y, p.videoYPosition, 40, 5, dt);
  advanceSpring(s.z, p.videoZPosition, 40, 5, dt);
  advanceSpring(s.size, p.videoScale, 60, 8, dt);
  const mode = p.shaderMode;
  const fit = s.fit;
  let placed: 'cover' | 'fixed' | 'free';
  if (p.cymaticVisibility === 0) {
    const parent = g.parent;
    g.position.set(-(parent?.position.x ?? 0), -(parent?.position.y ?? 0), -(parent?.position.z ?? 0));
    m.position.set(0, 0, 0);
    coverSize(camera.fov, viewAspect, camera.position.length(), s.hasWidth ? s.aspect : null, fit);
    s.target.set(1.02 * fit.width, 1.02 * fit.height, 1);
    s.scale.lerp(s.target, 0.15);
    placed = 'cover';
  } else if (mode === 'floor' || mode === 'wall') {
    if (mode === 'floor') g.position.set(0, 0.5, -3);
    else g.position.set(0, 0, 2);
    m.position.set(0, 0, 0);
    fitSize((mode === 'floor' ? 3 : 3.5) * s.size.value, s.aspect, fit);
    s.target.set(fit.width, fit.height, 1);
    if (s.scale.distanceTo(s.target) > 5) s.scale.lerp(s.target, 0.15);
    else s.scale.copy(s.target);
    placed = 'fixed';
  } else {
    g.position.set(s.x.value, s.y.value, s.z.value);
    m.position.set(0, 0.5, 0);
    fitSize((mode === 'allCamera' ? 8 : 4) * s.size.value, s.aspect, fit);
    s.target.set(fit.width, fit.height, 1);
    s.scale.lerp(s.target, 0.15);
    placed = 'free';
  }
  m.scale.copy(s.scale);
  return placed;
}
