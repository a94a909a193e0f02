import { useEffect, useMemo, useRef } from 'react';
import { useFrame } from '@react-three/fiber';
import { BackSide, FrontSide, MeshBasicMaterial, type Mesh, type Texture } from 'three';
import { useKick } from '../../../audio/audioEngineHooks';
import type { AudioState } from '../../../audio/types';
import type { VisualizerParams } from '../../visualizerParams';
import { TunnelDiscMaterial } from '../../materials/tunnelDiscMaterial';
import { TunnelTubeMaterial } from '../../materials/tunnelTubeMaterial';
import { videoUniformsOf } from '../../materials/videoSamplerUniforms';
import type { SharedVideoSource } from '../../scene/sharedVideoSource';
import { useVideoSceneInputs, VIDEO_SCENE_ACCENT_FALLBACK as ACCENT_FALLBACK } from '../../scene/useVideoSceneInputs';
import { bindVideoUniforms } from '../../scene/videoSampler';
import { bindWebcamBlend } from '../../scene/webcamBlend';
import { createTunnelGeometry } from './tunnelGeometry';
import { createTunnelFrame, createTunnelState, type TunnelInput } from './tunnelStep';
import { stepTunnel } from './tunnelStep';
import { Precompiled } from '../../scene/Precompiled';

export interface TunnelSceneProps {
  params: VisualizerParams;
  sharedVideo: SharedVideoSource | null;
  sphereWebcamTexture?: Texture | null;
  beatMode?: string;
  audioState?: AudioState | null;
}

/** A long turning tube of racing red digits, with the video on a disc beyond its far end. */
export function TunnelScene({ params, sharedVideo, sphereWebcamTexture = null, beatMode = 'adaptive' }: TunnelSceneProps) {
  const { paramsRef, webcamRef, masterRef, nrg, autoPause, sampler } = useVideoSceneInputs(params, sharedVideo, sphereWebcamTexture);
  const beatModeRef = useRef(beatMode);
  beatModeRef.current = beatMode;
  const kick = useKick();

  const geometry = useMemo(() => createTunnelGeometry(), []);
  const tubeMaterial = useMemo(() => {
    const m = new TunnelTubeMaterial();
    m.side = BackSide;
    return m;
  }, []);
  const discMaterial = useMemo(() => {
    const m = new TunnelDiscMaterial();
    m.side = FrontSide;
    m.transparent = true;
    m.depthTest = true;
    m.depthWrite = true;
    return m;
  }, []);
  const discVideo = useMemo(() => videoUniformsOf(discMaterial, 'uVideoTexture'), [discMaterial]);
  // White, but at the plate's depth the scene fog turns it black: a dark backing for the disc.
  const plateMaterial = useMemo(() => new MeshBasicMaterial({ color: '#ffffff', depthTest: true, depthWrite: false }), []);
  useEffect(
    () => () => {
      geometry.dispose();
      tubeMaterial.dispose();
      discMaterial.dispose();
      plateMaterial.dispose();
    },
    [geometry, tubeMaterial, discMaterial, plateMaterial],
  );

  const { primary, secondary, accent } = params.colorPalette;
  useEffect(() => {
    tubeMaterial.uColorPrimary.set(primary || '#00ffff');
    tubeMaterial.uColorSecondary.set(secondary || '#ff00ff');
    tubeMaterial.uColorAccent.set(accent || ACCENT_FALLBACK);
    discMaterial.uGlowColor.set(accent || ACCENT_FALLBACK);
  }, [primary, secondary, accent, tubeMaterial, discMaterial]);

  useEffect(() => {
    discMaterial.uVideoAspect = 16 / 9;
    if (!sharedVideo) return;
    const readAspect = () => {
      if (sharedVideo.videoWidth > 0 && sharedVideo.videoHeight > 0) discMaterial.uVideoAspect = sharedVideo.videoWidth / sharedVideo.videoHeight;
    };
    readAspect();
    sharedVideo.addEventListener('loadedmetadata', readAspect);
    return () => sharedVideo.removeEventListener('loadedmetadata', readAspect);
  }, [sharedVideo, discMaterial]);

  const tube = useRef<Mesh>(null);
  const disc = useRef<Mesh>(null);
  const plate = useRef<Mesh>(null);
  const state = useRef(createTunnelState());
  const frame = useRef(createTunnelFrame());
  const input = useRef<TunnelInput>({
    nowMs: 0,
    energy: 0,
    kickHit: false,
    pulseEnabled: false,
    bounce: false,
    energyZoom: false,
    beatMode: '',
    pulseDelay: 0,
    bpm: null,
    beatInMeasure: 0,
    masterPlaying: false,
    audioSensitivity: 1,
    videoScale: undefined,
  });

  useFrame(({ clock }) => {
    const p = paramsRef.current;
    const m = masterRef.current;
    const E = nrg.current.nrg.energy;
    const i = input.current;
    i.nowMs = performance.now();
    i.energy = E;
    i.kickHit = kick.hit;
    i.pulseEnabled = p.pulseEnabled;
    i.bounce = p.bounce;
    i.energyZoom = p.energyZoom;
    i.beatMode = beatModeRef.current;
    i.pulseDelay = p.pulseDelay;
    i.bpm = m.bpm;
    i.beatInMeasure = m.beatInMeasure;
    i.masterPlaying = m.playing;
    i.audioSensitivity = p.audioSensitivity;
    i.videoScale = p.videoScale;
    const s = state.current;
    const f = frame.current;
    stepTunnel(s, i, f);

    const tu = tubeMaterial;
    tu.uTime = s.shaderTime;
    // Fixed band values: the tube's look follows the energy, scroll and pulses, not the bands.
    tu.uBass = 0.3;
    tu.uMid = 0.3;
    tu.uHigh = 0.3;
    tu.uEnergy = E;
    tu.uScrollPos = s.scrollPos;
    tu.uKickPulse = s.kickPulse;
    tu.uOpacity = p.cymaticVisibility;
    tu.uShockwave = s.shockwave;
    tu.uShockwaveIntensity = s.shockwaveIntensity;
    tu.uBpmPulse = f.bpmPulse;

    autoPause.updateAutoPause(E, p.videoPaused);
    const d = discMaterial;
    d.uTime = clock.elapsedTime;
    d.uEnergy = E;
    d.uOpacity = autoPause.opacityRef.current;
    d.uBulge = 1;
    d.uKickPulse = s.kickPulse;
    bindVideoUniforms(discVideo, sampler.current);
    bindWebcamBlend(d, webcamRef.current, p);

    const sc = f.scale;
    if (plate.current) {
      plate.current.scale.setScalar(sc);
      plate.current.position.set(f.offsetX, f.offsetY, -106);
    }
    if (disc.current) {
      disc.current.scale.set(sc, 1.33 * sc, sc);
      disc.current.position.set(f.offsetX, f.offsetY, -105);
    }
    if (tube.current) {
      tube.current.scale.set(sc, sc, 1);
      tube.current.rotation.z = f.rotation;
    }
  });

  const hasVideo = !!params.videoUrl;
  return (
    <Precompiled watch={hasVideo}>
      <mesh ref={tube} geometry={geometry.tube} material={tubeMaterial} />
      {hasVideo && <mesh ref={plate} geometry={geometry.plate} material={plateMaterial} position={[0, 0, -106]} />}
      {hasVideo && <mesh ref={disc} geometry={geometry.disc} material={discMaterial} position={[0, 0, -105]} />}
    </Precompiled>
  );
}
