import { useCallback, useEffect, useMemo, useRef } from 'react';
import {
  DoubleSide,
  NormalBlending,
  PlaneGeometry,
  Vector3,
  type Group,
  type Mesh,
  type PerspectiveCamera,
  type Texture,
} from 'three';
import { useNrgSnapshot } from '../../../audio/audioEngineHooks';
import { blankVideoTexture } from '../../materials/blankTextures';
import { VideoOverlayMaterial } from '../../materials/videoOverlayMaterial';
import { advanceSpring, lerp } from '../../scene/spring';
import type { VisualizerParams } from '../../visualizerParams';
import { useWebcamTexture } from './useWebcamTexture';
import { coverSize, fitSize, pinnedPlacement, stepPresence, type PlaneSize, type Presence } from './layerPlacement';
import { useSceneFrame } from '../../scene/useSceneFrame';
import { Precompiled } from '../../scene/Precompiled';

export interface WebcamLayerProps {
  params: VisualizerParams;
  /** The webcam's texture once it has pictures; null whenever the layer lets the camera go. */
  onWebcamTextureReady?: (texture: Texture | null) => void;
}

/** Modes whose own scene shows the webcam (through the reported texture). */
const SCENES_WITH_WEBCAM = new Set(['sphere', 'vortex', 'tunnel']);
const LED_WALL_SPAN = 2 * Math.tan((40 * Math.PI) / 180) * 95;

const spring = (value: number) => ({ value, velocity: 0 });

/**
 * Opens the chosen webcam, hands its texture to the scenes that blend it in, and elsewhere
 * shows it on its own camera-facing plane; it fades out while the music is silent.
 */
export function WebcamLayer({ params, onWebcamTextureReady }: WebcamLayerProps) {
  const paramsRef = useRef(params);
  paramsRef.current = params;
  const report = useRef(onWebcamTextureReady);
  report.current = onWebcamTextureReady;
  const nrg = useNrgSnapshot();
  const outer = useRef<Group>(null);
  const inner = useRef<Group>(null);
  const plane = useRef<Mesh>(null);

  const geometry = useMemo(() => new PlaneGeometry(1, 1), []);
  const material = useMemo(() => {
    const m = new VideoOverlayMaterial();
    m.transparent = true;
    m.depthWrite = false;
    m.depthTest = false;
    m.blending = NormalBlending;
    m.side = DoubleSide;
    m.opacity = params.webcamVisibility;
    return m;
  }, []);
  useEffect(
    () => () => {
      geometry.dispose();
      material.dispose();
    },
    [geometry, material],
  );

  const state = useRef({
    aspect: 16 / 9,
    x: spring(params.videoXPosition),
    y: spring(params.videoYPosition),
    z: spring(params.videoZPosition),
    size: spring(params.webcamScale),
    fullView: new Vector3(1, 1, 1),
    target: new Vector3(),
    pinned: new Vector3(5, 3, -5),
    fit: { width: 1, height: 1 } as PlaneSize,
    presence: { smoothed: 0, present: true, timer: 0 } as Presence,
    opacity: params.webcamVisibility,
  });

  const onTexture = useCallback(
    (texture: Texture | null) => {
      material.uniforms.map.value = texture ?? blankVideoTexture();
      report.current?.(texture);
    },
    [material],
  );
  const camera = useWebcamTexture(params.webcamEnabled, params.webcamDeviceId, onTexture);

  const showsPlane = params.webcamEnabled && !SCENES_WITH_WEBCAM.has(params.shaderMode);

  useSceneFrame(({ camera: view, clock, size: canvas }, dt) => {
    const p = paramsRef.current;
    const s = state.current;
    const g = outer.current;
    const facing = inner.current;
    const m = plane.current;
    if (!g || !facing || !m) return;
    const cam = camera.current;
    // The video texture uploads itself when the camera delivers a new picture (at the camera's
    // rate, not the screen's), so the frame only follows the picture's shape.
    if (cam.texture && cam.video && cam.video.readyState >= 2 && cam.video.videoHeight > 0) {
      s.aspect = cam.video.videoWidth / cam.video.videoHeight;
    }
    const levels = nrg.current.nrg;
    stepPresence(s.presence, levels.energy, dt);
    s.opacity = lerp(s.opacity, s.presence.present ? p.webcamVisibility : 0, 0.02);
    const u = material.uniforms;
    u.opacity.value = s.opacity;
    u.uTime.value = performance.now() / 1000;
    u.uBass.value = Math.min(1, levels.bass);
    u.uMid.value = Math.min(1, levels.mid);
    u.uHigh.value = Math.min(1, levels.high);
    u.uHolographic.value = p.holographicEnabled ? 1 : 0;
    u.uHolographicIntensity.value = p.holographicIntensity;

    const mirror = p.webcamMirror ? -1 : 1;
    const perspective = view as PerspectiveCamera;
    const viewAspect = canvas.height > 0 ? canvas.width / canvas.height : 16 / 9;
    const faceCamera = !(p.shaderMode === 'ledWall' && p.cameraRotateAroundVideo);
    if (faceCamera) facing.quaternion.copy(view.quaternion);
    else facing.quaternion.identity();
    g.rotation.set(0, 0, 0);

    if (p.webcamPinTopRight) {
      const pin = pinnedPlacement(perspective.fov, viewAspect, p.webcamScale, s.aspect);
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
      coverSize(perspective.fov, viewAspect, view.position.length(), s.aspect, fit);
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
      if (p.cameraRotateAroundVideo) g.rotation.y = 0.5 * Math.sin(0.9 * clock.elapsedTime);
    } else {
      g.position.set(s.x.value, s.y.value, s.z.value);
      m.position.set(0, 0.5, 0);
      fitSize(8 * s.size.value, s.aspect, fit);
      m.scale.set(fit.width * mirror, fit.height, 1);
    }
  });

  if (!showsPlane) return null;
  return (
    <Precompiled>
      <group ref={outer}>
        <group ref={inner}>
          <mesh ref={plane} geometry={geometry} material={material} renderOrder={params.layerOrder.video + 100} />
        </group>
      </group>
    </Precompiled>
  );
}
