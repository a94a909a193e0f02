import { useEffect, useMemo, useRef, useState } from 'react';
import { DoubleSide, LinearFilter, MeshBasicMaterial, RepeatWrapping, RGBAFormat, SphereGeometry, VideoTexture, type Group, type Mesh } from 'three';
import { useKick, useNrgRefs } from '../../../audio/audioEngineHooks';
import type { VisualizerParams } from '../../visualizerParams';
import { browserCameraDeps, closeCamera, openCameras, type OpenCamera } from './openCameras';
import { createRingState, ringPosition, stepRing, type RingInput } from './ringLayout';
import { useSceneFrame } from '../../scene/useSceneFrame';
import { Precompiled } from '../../scene/Precompiled';

export interface CameraRingSceneProps {
  params: VisualizerParams;
  beatMode?: string;
}

interface RingCamera extends OpenCamera {
  texture: VideoTexture;
  material: MeshBasicMaterial;
}

function mirroredTexture(video: HTMLVideoElement): VideoTexture {
  const texture = new VideoTexture(video);
  texture.minFilter = LinearFilter;
  texture.magFilter = LinearFilter;
  texture.format = RGBAFormat;
  texture.wrapS = RepeatWrapping;
  texture.repeat.x = -1;
  texture.offset.x = 1;
  return texture;
}

/** Every connected camera on its own sphere, in a slowly turning ring that pops on kicks. */
export function CameraRingScene({ params, beatMode = 'adaptive' }: CameraRingSceneProps) {
  const paramsRef = useRef(params);
  paramsRef.current = params;
  const beatModeRef = useRef(beatMode);
  beatModeRef.current = beatMode;
  const nrg = useNrgRefs();
  const kick = useKick();
  const [cameras, setCameras] = useState<RingCamera[]>([]);
  const geometry = useMemo(() => new SphereGeometry(2, 64, 32), []);
  useEffect(() => () => geometry.dispose(), [geometry]);

  useEffect(() => {
    const deps = browserCameraDeps();
    if (!deps) return;
    let cancelled = false;
    let mine: RingCamera[] = [];
    void openCameras(deps, () => cancelled).then((opened) => {
      if (cancelled) {
        for (const c of opened) closeCamera(c);
        return;
      }
      mine = opened.map((c) => {
        const texture = mirroredTexture(c.video as HTMLVideoElement);
        const material = new MeshBasicMaterial({ map: texture, side: DoubleSide, transparent: true, opacity: paramsRef.current.webcamVisibility });
        return { ...c, texture, material };
      });
      setCameras(mine);
    });
    return () => {
      cancelled = true;
      for (const c of mine) {
        closeCamera(c);
        c.texture.dispose();
        c.material.dispose();
      }
      mine = [];
    };
  }, []);

  const webcamVisibility = params.webcamVisibility;
  useEffect(() => {
    for (const c of cameras) c.material.opacity = webcamVisibility;
  }, [cameras, webcamVisibility]);

  const group = useRef<Group>(null);
  const spheres = useRef<(Mesh | null)[]>([]);
  const state = useRef(createRingState());
  const input = useRef<RingInput>({ count: 0, nowMs: 0, dt: 0, energy: 0, kickHit: false, bounce: false, beatMode: '' });
  const camerasRef = useRef(cameras);
  camerasRef.current = cameras;

  useSceneFrame((_, dt) => {
    const list = camerasRef.current;
    if (list.length === 0) return;
    const p = paramsRef.current;
    const i = input.current;
    i.count = list.length;
    i.nowMs = performance.now();
    i.dt = dt;
    i.energy = nrg.smoothEnergy.current;
    i.kickHit = kick.hit;
    i.bounce = p.bounce;
    i.beatMode = beatModeRef.current;
    const s = state.current;
    stepRing(s, i);
    for (let k = 0; k < list.length; k++) spheres.current[k]?.scale.setScalar(s.scales[k]);
    if (group.current) {
      group.current.rotation.z = s.angle;
      group.current.scale.setScalar(Math.max(0.1, p.webcamScale));
    }
  });

  if (cameras.length === 0) return null;
  return (
    <Precompiled watch={cameras}>
      <group ref={group} position={[0, 0, 2]}>
        {cameras.map((c, k) => (
          <mesh
            key={c.deviceId}
            ref={(m) => {
              spheres.current[k] = m;
            }}
            geometry={geometry}
            material={c.material}
            position={ringPosition(k, cameras.length)}
          />
        ))}
      </group>
    </Precompiled>
  );
}
