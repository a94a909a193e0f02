import { useCallback, useRef } from 'react';
import type { Group, Mesh, PerspectiveCamera, Texture } from 'three';
import { useNrgSnapshot } from '../../../audio/audioEngineHooks';
import { blankVideoTexture } from '../../materials/blankTextures';
import { lerp } from '../../scene/spring';
import type { VisualizerParams } from '../../visualizerParams';
import { useWebcamTexture } from './useWebcamTexture';
import { stepPresence, type Presence } from './layerPlacement';
import { createWebcamPlacement, placeWebcam } from './webcamPlacement';
import { useVideoLayerMount } from './useVideoLayerMount';
import { useSceneFrame } from '../../scene/useSceneFrame';
import { Precompiled } from '../../scene/Precompiled';

export interface WebcamLayerProps {
  params: VisualizerParams;
  /** The webcam's texture once it has pictures; null whenever the layer lets the camera go. */
  onWebcamTextureReady?: (texture: Texture | null) => void;
}

/** Modes whose own scene shows the webcam (through the reported texture). */
const SCENES_WITH_WEBCAM = new Set(['sphere', 'vortex', 'tunnel']);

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

  const { geometry, material } = useVideoLayerMount(params.webcamVisibility);

  const state = useRef({
    ...createWebcamPlacement(params),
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

    placeWebcam(s, p, view as PerspectiveCamera, canvas.height > 0 ? canvas.width / canvas.height : 16 / 9, clock.elapsedTime, dt, g, facing, m);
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
