// Where the webcam's own plane goes each frame, apart from the scene code so it can be run
// on plain objects: pinned to the view's top-right corner, filling the view when the cymatic
// layer is hidden, or placed by the mode.
import { Vector3, type Object3D, type PerspectiveCamera } from 'three';
import { advanceSpring, type SpringState } from '../../scene/spring';
import type { VisualizerParams } from '../../visualizerParams';
import { coverSize, fitSize, pinnedPlacement, type PlaneSize } from './layerPlacement';

const LED_WALL_SPAN = 2 * Math.tan((40 * Math.PI) / 180) * 95;

export type WebcamPlacementSettings = Pick<
  VisualizerParams,
  | 'webcamMirror'
  | 'shaderMode'
  | 'cameraRotateAroundVideo'
  | 'webcamPinTopRight'
  | 'webcamScale'
  | 'videoXPosition'
  | 'videoYPosition'
  | 'videoZPosition'
  | 'cymaticVisibility'
>;

export interface WebcamPlacement {
  /** The picture's width / height. */
  aspect: number;
  x: SpringState;
  y: SpringState;
  z: SpringState;
  size: SpringState;
  fullView: Vector3;
  target: Vector3;
  pinned: Vector3;
  fit: PlaneSize;
}

const spring = (value: number): SpringState => ({ value, velocity: 0 });

export function createWebcamPlacement(p: Pick<VisualizerParams, 'videoXPosition' | 'videoYPosition' | 'videoZPosition' | 'webcamScale'>): WebcamPlacement {
  return {
    aspect: 16 / 9,
    x: spring(p.videoXPosition),
    y: spring(p.videoYPosition),
    z: spring(p.videoZPosition),
    size: spring(p.webcamScale),
    fullView: new Vector3(1, 1, 1),
    target: new Vector3(),
    pinned: new Vector3(5, 3, -5),
    fit: { width: 1, height: 1 },
  };
}

/**
 * One frame of placement: `g` is the layer's group, `facing` the group inside it that turns
 * toward the camera, `m` the plane. `t` is the scene clock, `dt` the clamped frame time.
 */
export function placeWebcam(
  s: WebcamPlacement,
  p: WebcamPlacementSettings,
  view: PerspectiveCamera,
  viewAspect: number,
  t: number,
  dt: number,
  g: Object3D,
  facing: Object3D,
  m: Object3D,
): void {
  const mirror = p.webcamMirror ? -1 : 1;
  const faceCamera = !(p.shaderMode === 'ledWall' && p.cameraRotateAroundVideo);
  if (faceCamera) facing.quaternion.copy(view.quaternion);
  else facing.quaternion.identity();
  g.rotation.set(0, 0, 0);

  if (p.webcamPinTopRight) {
    const pin = pinnedPlacement(view.fov, viewAspect, p.webcamScale, s.aspect);
    s.pinned.set(pin.x, pin.y, pin.z).applyMatrix4(view.matrixWorld);
    g.position.lerp(s.pinned, 0.1);
    m.scale.set(pin.pw * mirror, pin.ph, 1);
    return;
  }

  advanceSpring(s.x, p.videoXPosition, 40, 5, dt);
  advanceSpring(s.y, p.videoYPosition, 40, 5, dt);
  advanceSpring(s.z, p.videoZPosition, 40, 5, dt);
  advanceSpring(s.size, p.webcamScale, 60, 8, dt);
  const fit = s.fit;
  const mode = p.shaderMode;
  if (p.cymaticVisibility === 0) {
    g.position.set(0, 0, 0);
    m.position.set(0, 0, 0);
    coverSize(view.fov, viewAspect, view.position.length(), s.aspect, fit);
    s.target.set(1.02 * fit.width * mirror, 1.02 * fit.height, 1);
    s.fullView.lerp(s.target, 0.15);
    m.scale.copy(s.fullView);
  } else if (mode === 'floor' || mode === 'wall') {
    if (mode === 'floor') g.position.set(0, 0.5, -3);
    else g.position.set(0, 0, 2);
    m.position.set(0, 0, 0);
    fitSize((mode === 'floor' ? 6 : 7) * s.size.value, s.aspect, fit);
    m.scale.set(fit.width * mirror, fit.height, 1);
  } else if (mode === 'ledWall') {
    const zp = p.videoZPosition || -20;
    g.position.set(p.videoXPosition || 0, p.videoYPosition || 0, zp);
    m.position.set(0, 0, 0);
    const depth = 35 - zp;
    const maxWidth = (LED_WALL_SPAN * viewAspect * 1.29 * depth) / 95;
    const maxHeight = (2.2 * LED_WALL_SPAN * depth) / 95;
    let width = 45 * s.aspect * s.size.value;
    let height = 45 * s.size.value;
    if (height > maxHeight) {
      width *= maxHeight / height;
      height = maxHeight;
    }
    if (width > maxWidth) {
      height *= maxWidth / width;
      width = maxWidth;
    }
    m.scale.set(width * mirror, height, 1);
    if (p.cameraRotateAroundVideo) g.rotation.y = 0.5 * Math.sin(0.9 * t);
  } else {
    g.position.set(s.x.value, s.y.value, s.z.value);
    m.position.set(0, 0.5, 0);
    fitSize(8 * s.size.value, s.aspect, fit);
    m.scale.set(fit.width * mirror, fit.height, 1);
  }
}
