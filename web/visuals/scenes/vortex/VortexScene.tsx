import { useEffect, useMemo, useRef } from 'react';
import { DoubleSide, SphereGeometry, type Group, type Mesh, type Texture } from 'three';
import type { VisualizerParams } from '../../visualizerParams';
import { VortexVideoSphereMaterial } from '../../materials/vortexVideoSphereMaterial';
import { videoUniformsOf } from '../../materials/videoSamplerUniforms';
import type { SharedVideoSource } from '../../scene/sharedVideoSource';
import { useVideoSceneInputs, VIDEO_SCENE_ACCENT_FALLBACK as ACCENT_FALLBACK } from '../../scene/useVideoSceneInputs';
import { bindVideoUniforms } from '../../scene/videoSampler';
import { bindWebcamBlend } from '../../scene/webcamBlend';
import { createVortexState, stepVortex, vortexWidth, type VortexFrame, type VortexInput } from './vortexStep';
import { useSceneFrame } from '../../scene/useSceneFrame';
import { Precompiled } from '../../scene/Precompiled';

export interface VortexSceneProps {
  params: VisualizerParams;
  sharedVideo: SharedVideoSource | null;
  sphereWebcamTexture?: Texture | null;
}

function createSphereMaterial(opacity: number) {
  const m = new VortexVideoSphereMaterial();
  m.side = DoubleSide;
  m.transparent = true;
  m.depthWrite = false;
  m.uOpacity = opacity;
  return m;
}

/** Two video spheres down the vortex, a large far one and a small near one, swinging on the bar. */
export function VortexScene({ params, sharedVideo, sphereWebcamTexture = null }: VortexSceneProps) {
  const { paramsRef, webcamRef, masterRef, nrg, autoPause, sampler } = useVideoSceneInputs(params, sharedVideo, sphereWebcamTexture);

  const w = vortexWidth(params.cymaticWidth);
  const built = useMemo(
    () => ({ far: new SphereGeometry(3.3 * w, 64, 64), near: new SphereGeometry(0.3 * w, 32, 32), width: paramsRef.current.cymaticWidth }),
    [w],
  );
  useEffect(
    () => () => {
      built.far.dispose();
      built.near.dispose();
    },
    [built],
  );
  const materials = useMemo(() => {
    const far = createSphereMaterial(paramsRef.current.videoVisibility);
    const near = createSphereMaterial(paramsRef.current.videoVisibility);
    return { far, near, farVideo: videoUniformsOf(far, 'uVideoTexture'), nearVideo: videoUniformsOf(near, 'uVideoTexture') };
  }, []);
  useEffect(
    () => () => {
      materials.far.dispose();
      materials.near.dispose();
    },
    [materials],
  );

  const accent = params.colorPalette.accent || ACCENT_FALLBACK;
  useEffect(() => {
    materials.far.uGlowColor.set(accent);
    materials.near.uGlowColor.set(accent);
  }, [accent, materials]);

  const group = useRef<Group>(null);
  const far = useRef<Mesh>(null);
  const near = useRef<Mesh>(null);
  const state = useRef(createVortexState(params.cymaticScale, params.cymaticWidth, params.videoScale));
  const out = useRef<VortexFrame>({ groupScale: 1, turn: 0, sphereScale: 1 });
  const input = useRef<VortexInput>({
    cymaticScale: 1,
    cymaticWidth: 1,
    builtWidth: 1,
    energy: 0,
    beat: 0,
    cameraRotateAroundVideo: false,
    energyZoom: false,
    audioSensitivity: 1,
    videoScale: 1,
    dt: 0,
  });

  useSceneFrame(({ clock }, dt) => {
    const p = paramsRef.current;
    const levels = nrg.current.nrg;
    const i = input.current;
    i.cymaticScale = p.cymaticScale;
    i.cymaticWidth = p.cymaticWidth;
    i.builtWidth = built.width;
    i.energy = levels.energy;
    i.beat = masterRef.current.beatInMeasure;
    i.cameraRotateAroundVideo = p.cameraRotateAroundVideo;
    i.energyZoom = p.energyZoom;
    i.audioSensitivity = p.audioSensitivity;
    i.videoScale = p.videoScale;
    i.dt = dt;
    const o = out.current;
    stepVortex(state.current, i, o);

    autoPause.updateAutoPause(levels.energy, p.videoPaused);
    const opacity = autoPause.opacityRef.current;
    const webcam = webcamRef.current;
    const s = sampler.current;
    for (const [m, video] of [
      [materials.far, materials.farVideo],
      [materials.near, materials.nearVideo],
    ] as const) {
      m.uOpacity = opacity;
      m.uTime = clock.elapsedTime;
      m.uBass = levels.bass;
      bindVideoUniforms(video, s);
      bindWebcamBlend(m, webcam, p);
    }
    if (group.current) {
      group.current.scale.setScalar(o.groupScale);
      group.current.rotation.y = o.turn;
    }
    far.current?.scale.setScalar(o.sphereScale);
    near.current?.scale.setScalar(o.sphereScale);
  });

  if (!params.videoUrl) return null;
  return (
    <Precompiled>
      <group ref={group} position={[0, -1, 0]}>
        <mesh ref={far} geometry={built.far} material={materials.far} position={[0, 0, -30]} />
        <mesh ref={near} geometry={built.near} material={materials.near} position={[0, 0, 5]} />
      </group>
    </Precompiled>
  );
}
