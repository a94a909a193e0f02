import { useEffect, useMemo, useRef } from 'react';
import { Billboard } from '@react-three/drei';
import type { Group, Mesh, PerspectiveCamera } from 'three';
import { useNrgSnapshot } from '../../../audio/audioEngineHooks';
import { videoUniformsOf } from '../../materials/videoSamplerUniforms';
import type { SharedVideoSource } from '../../scene/sharedVideoSource';
import { advanceSpring } from '../../scene/spring';
import { useAutoPause } from '../../scene/useAutoPause';
import { useVideoSampler } from '../../scene/useVideoSampler';
import { bindVideoUniforms } from '../../scene/videoSampler';
import type { VisualizerParams } from '../../visualizerParams';
import { createBillboardPlacement, placeBillboard } from './billboardPlacement';
import { useVideoLayerMount } from './useVideoLayerMount';
import { useSceneFrame } from '../../scene/useSceneFrame';
import { Precompiled } from '../../scene/Precompiled';

export interface VideoOverlayBillboardProps {
  params: VisualizerParams;
  sharedVideo: SharedVideoSource | null;
}

/** The shared video on a camera-facing plane, placed by mode; it fills the view when the field is hidden. */
export function VideoOverlayBillboard({ params, sharedVideo }: VideoOverlayBillboardProps) {
  const paramsRef = useRef(params);
  paramsRef.current = params;
  const nrg = useNrgSnapshot();
  const autoPause = useAutoPause(params.videoVisibility ?? 1);
  const group = useRef<Group>(null);
  const plane = useRef<Mesh>(null);

  const { geometry, material } = useVideoLayerMount();
  const videoUniforms = useMemo(() => videoUniformsOf(material, 'map'), [material]);

  const state = useRef({ ...createBillboardPlacement(params), visibility: { value: params.videoVisibility, velocity: 0 } });

  const sampler = useVideoSampler(sharedVideo);
  useEffect(() => {
    if (!sharedVideo) return;
    const s = state.current;
    const readAspect = () => {
      if (sharedVideo.videoWidth > 0 && sharedVideo.videoHeight > 0) {
        s.aspect = sharedVideo.videoWidth / sharedVideo.videoHeight;
        s.hasWidth = true;
      }
    };
    readAspect();
    sharedVideo.addEventListener('loadedmetadata', readAspect);
    return () => sharedVideo.removeEventListener('loadedmetadata', readAspect);
  }, [sharedVideo]);

  useSceneFrame(({ camera, size: view }, dt) => {
    const p = paramsRef.current;
    const s = state.current;
    const g = group.current;
    const m = plane.current;
    if (!g || !m) return;
    advanceSpring(s.visibility, p.videoVisibility, 60, 8, dt);
    s.visibility.value = Math.min(1, Math.max(0, s.visibility.value));

    const levels = nrg.current.nrg;
    autoPause.updateAutoPause(levels.energy, p.videoPaused);
    const u = material.uniforms;
    bindVideoUniforms(videoUniforms, sampler.current);
    u.opacity.value = autoPause.opacityRef.current;
    u.uTime.value = performance.now() / 1000;
    u.uBass.value = levels.bass;
    u.uMid.value = levels.mid;
    u.uHigh.value = levels.high;
    u.uHolographic.value = p.holographicEnabled ? 1 : 0;
    u.uHolographicIntensity.value = p.holographicIntensity;

    const cam = camera as PerspectiveCamera;
    const placed = placeBillboard(s, p, cam, view.height > 0 ? view.width / view.height : 16 / 9, dt, g, m);
    if (placed === 'fixed') u.opacity.value = s.visibility.value;
    if (placed !== 'cover') material.depthTest = true;
  });

  return (
    <Precompiled>
      <group ref={group}>
        <Billboard>
          <mesh ref={plane} geometry={geometry} material={material} renderOrder={params.layerOrder.video} />
        </Billboard>
      </group>
    </Precompiled>
  );
}
