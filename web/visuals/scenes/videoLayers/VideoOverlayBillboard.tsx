import { useEffect, useMemo, useRef } from 'react';
import { Billboard } from '@react-three/drei';
import { DoubleSide, NormalBlending, PlaneGeometry, Vector3, type Group, type Mesh, type PerspectiveCamera } from 'three';
import { useNrgSnapshot } from '../../../audio/audioEngineHooks';
import { VideoOverlayMaterial } from '../../materials/videoOverlayMaterial';
import { videoUniformsOf } from '../../materials/videoSamplerUniforms';
import type { SharedVideoSource } from '../../scene/sharedVideoSource';
import { advanceSpring } from '../../scene/spring';
import { useAutoPause } from '../../scene/useAutoPause';
import { useVideoSampler } from '../../scene/useVideoSampler';
import { bindVideoUniforms } from '../../scene/videoSampler';
import type { VisualizerParams } from '../../visualizerParams';
import { coverSize, fitSize, type PlaneSize } from './layerPlacement';
import { useSceneFrame } from '../../scene/useSceneFrame';
import { Precompiled } from '../../scene/Precompiled';

export interface VideoOverlayBillboardProps {
  params: VisualizerParams;
  sharedVideo: SharedVideoSource | null;
}

const spring = (value: number) => ({ value, velocity: 0 });

/** The shared video on a camera-facing plane, placed by mode; it fills the view when the field is hidden. */
export function VideoOverlayBillboard({ params, sharedVideo }: VideoOverlayBillboardProps) {
  const paramsRef = useRef(params);
  paramsRef.current = params;
  const nrg = useNrgSnapshot();
  const autoPause = useAutoPause(params.videoVisibility ?? 1);
  const group = useRef<Group>(null);
  const plane = useRef<Mesh>(null);

  const geometry = useMemo(() => new PlaneGeometry(1, 1), []);
  const material = useMemo(() => {
    const m = new VideoOverlayMaterial();
    m.transparent = true;
    m.depthWrite = false;
    m.depthTest = false;
    m.blending = NormalBlending;
    m.side = DoubleSide;
    return m;
  }, []);
  const videoUniforms = useMemo(() => videoUniformsOf(material, 'map'), [material]);
  useEffect(
    () => () => {
      geometry.dispose();
      material.dispose();
    },
    [geometry, material],
  );

  const state = useRef({
    aspect: 16 / 9,
    hasWidth: false,
    x: spring(params.videoXPosition),
    y: spring(params.videoYPosition),
    z: spring(params.videoZPosition),
    size: spring(params.videoScale),
    visibility: spring(params.videoVisibility),
    scale: new Vector3(1, 1, 1),
    target: new Vector3(),
    fit: { width: 1, height: 1 } as PlaneSize,
  });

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
    advanceSpring(s.x, p.videoXPosition, 40, 5, dt);
    advanceSpring(s.y, p.videoYPosition, 40, 5, dt);
    advanceSpring(s.z, p.videoZPosition, 40, 5, dt);
    advanceSpring(s.size, p.videoScale, 60, 8, dt);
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

    const mode = p.shaderMode;
    const fit = s.fit;
    if (p.cymaticVisibility === 0) {
      const parent = g.parent;
      g.position.set(-(parent?.position.x ?? 0), -(parent?.position.y ?? 0), -(parent?.position.z ?? 0));
      m.position.set(0, 0, 0);
      const cam = camera as PerspectiveCamera;
      coverSize(cam.fov, view.height > 0 ? view.width / view.height : 16 / 9, cam.position.length(), s.hasWidth ? s.aspect : null, fit);
      s.target.set(1.02 * fit.width, 1.02 * fit.height, 1);
      s.scale.lerp(s.target, 0.15);
    } else if (mode === 'floor' || mode === 'wall') {
      if (mode === 'floor') g.position.set(0, 0.5, -3);
      else g.position.set(0, 0, 2);
      m.position.set(0, 0, 0);
      fitSize((mode === 'floor' ? 3 : 3.5) * s.size.value, s.aspect, fit);
      s.target.set(fit.width, fit.height, 1);
      if (s.scale.distanceTo(s.target) > 5) s.scale.lerp(s.target, 0.15);
      else s.scale.copy(s.target);
      u.opacity.value = s.visibility.value;
      material.depthTest = true;
    } else {
      g.position.set(s.x.value, s.y.value, s.z.value);
      m.position.set(0, 0.5, 0);
      fitSize((mode === 'allCamera' ? 8 : 4) * s.size.value, s.aspect, fit);
      s.target.set(fit.width, fit.height, 1);
      s.scale.lerp(s.target, 0.15);
      material.depthTest = true;
    }
    m.scale.copy(s.scale);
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
