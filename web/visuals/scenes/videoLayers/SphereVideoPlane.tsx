import { useEffect, useMemo, useRef } from 'react';
import { PlaneGeometry, type Mesh } from 'three';
import { useKick, useNrgSnapshot } from '../../../audio/audioEngineHooks';
import type { SharedVideoSource } from '../../scene/sharedVideoSource';
import { advanceSpring } from '../../scene/spring';
import { useVideoSampler } from '../../scene/useVideoSampler';
import { bindVideoUniforms } from '../../scene/videoSampler';
import type { VisualizerParams } from '../../visualizerParams';
import { createSphereVideoPlaneMaterial } from './sphereVideoPlaneMaterial';
import { useSceneFrame } from '../../scene/useSceneFrame';
import { Precompiled } from '../../scene/Precompiled';

export interface SphereVideoPlaneProps {
  params: VisualizerParams;
  sharedVideo: SharedVideoSource | null;
}

/** The video on a large plane above the sphere, facing down, breathing with the bass and kicks. */
export function SphereVideoPlane({ params, sharedVideo }: SphereVideoPlaneProps) {
  const paramsRef = useRef(params);
  paramsRef.current = params;
  const nrg = useNrgSnapshot();
  const kick = useKick();
  const plane = useRef<Mesh>(null);
  const state = useRef({ size: { value: 1, velocity: 0 }, kickPulse: 0 });
  const geometry = useMemo(() => new PlaneGeometry(30, 30), []);
  const material = useMemo(() => createSphereVideoPlaneMaterial(), []);
  useEffect(
    () => () => {
      geometry.dispose();
      material.dispose();
    },
    [geometry, material],
  );
  const sampler = useVideoSampler(sharedVideo);

  useSceneFrame((_, dt) => {
    const p = paramsRef.current;
    const s = state.current;
    s.kickPulse *= 0.92;
    if (kick.hit && p.pulseEnabled) s.kickPulse = kick.intensity;
    advanceSpring(s.size, 1 + 0.15 * nrg.current.nrg.bass + 0.2 * s.kickPulse, 60, 8, dt);
    plane.current?.scale.setScalar(s.size.value * p.videoScale);
    bindVideoUniforms(material.uniforms, sampler.current);
    material.uniforms.opacity.value = 0.8 * p.videoVisibility;
  });

  return (
    <Precompiled>
      <mesh
        ref={plane}
        geometry={geometry}
        material={material}
        position={[0, 12, 0]}
        rotation={[Math.PI / 2, 0, 0]}
        renderOrder={params.layerOrder.video - 1}
      />
    </Precompiled>
  );
}
