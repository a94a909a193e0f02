import { useEffect, useMemo, useRef } from 'react';
import { useFrame } from '@react-three/fiber';
import { PlaneGeometry, type Mesh, type PerspectiveCamera } from 'three';
import { useKick, useNrgSnapshot } from '../../../audio/audioEngineHooks';
import type { AudioState } from '../../../audio/types';
import type { VisualizerParams } from '../../visualizerParams';
import type { SharedVideoSource } from '../../scene/sharedVideoSource';
import { useVideoSampler } from '../../scene/useVideoSampler';
import { bindVideoUniforms } from '../../scene/videoSampler';
import { useAutoPause } from '../../scene/useAutoPause';
import { BAND_COLOUR_FALLBACKS, createLedWallBackdropMaterial } from './ledWallBackdropMaterial';
import { createLedWallVideoMaterial } from './ledWallVideoMaterial';
import {
  BACKDROP_Z,
  createBounce,
  orDefault,
  rememberScales,
  screenDimensions,
  screenLimits,
  stepBounce,
  stepScreenSize,
  stepZoom,
  WALL_HEIGHT,
  type ScreenDimensions,
  type ScreenLimits,
  type ScreenSizeState,
} from './ledWallScreen';
import { Precompiled } from '../../scene/Precompiled';

export interface LedWallSceneProps {
  params: VisualizerParams;
  sharedVideo: SharedVideoSource | null;
  audioState?: AudioState | null;
  onParamUpdate?: unknown;
}

const CAMERA_FOV = 80;

/** A stage LED wall of square pixels with a large video screen in front of it. */
export function LedWallScene({ params, sharedVideo }: LedWallSceneProps) {
  const paramsRef = useRef(params);
  paramsRef.current = params;
  const nrg = useNrgSnapshot();
  const kick = useKick();
  const autoPause = useAutoPause(params.videoVisibility ?? 1);

  const geometry = useMemo(() => new PlaneGeometry(1, 1, 1, 1), []);
  const videoMaterial = useMemo(() => createLedWallVideoMaterial(params.colorPalette.accent), []);
  const backdropMaterial = useMemo(() => createLedWallBackdropMaterial(), []);
  useEffect(
    () => () => {
      geometry.dispose();
      videoMaterial.dispose();
      backdropMaterial.dispose();
    },
    [geometry, videoMaterial, backdropMaterial],
  );

  const screen = useRef<Mesh>(null);
  const backdrop = useRef<Mesh>(null);

  const sizes = useRef({
    remembered: {
      scale: orDefault(params.videoScale, 2),
      width: orDefault(params.videoWidthScale, 1),
      height: orDefault(params.videoHeightScale, 1),
    },
    size: { value: orDefault(params.videoScale, 2), velocity: 0, locked: false } as ScreenSizeState,
    zoom: { value: 1, velocity: 0 },
    bounce: createBounce(),
    aspect: 16 / 9,
    limits: { maxWidth: 0, maxHeight: 0, maxSize: 0 } as ScreenLimits,
    dims: { width: 0, height: 0 } as ScreenDimensions,
    wasPaused: params.videoPaused,
  });

  // Palette colours are parsed when the palette changes, never per frame.
  const { primary, secondary, accent } = params.colorPalette;
  useEffect(() => {
    const u = backdropMaterial.uniforms;
    u.uColor1.value.set(primary || BAND_COLOUR_FALLBACKS[0]);
    u.uColor2.value.set(accent || BAND_COLOUR_FALLBACKS[1]);
    u.uColor3.value.set(secondary || BAND_COLOUR_FALLBACKS[2]);
    videoMaterial.uniforms.uGlowColor.value.set(accent || BAND_COLOUR_FALLBACKS[1]);
  }, [primary, secondary, accent, backdropMaterial, videoMaterial]);

  const videoSampler = useVideoSampler(sharedVideo);
  useEffect(() => {
    const s = sizes.current;
    const u = videoMaterial.uniforms;
    if (!sharedVideo) return;
    const readAspect = () => {
      if (sharedVideo.videoWidth > 0 && sharedVideo.videoHeight > 0) {
        s.aspect = sharedVideo.videoWidth / sharedVideo.videoHeight;
        u.uVideoAspect.value = s.aspect;
      }
    };
    readAspect();
    sharedVideo.addEventListener('loadedmetadata', readAspect);
    return () => {
      sharedVideo.removeEventListener('loadedmetadata', readAspect);
    };
  }, [sharedVideo, videoMaterial]);

  // Remember the size on pause so that a stop (scale 0) and a play bring the screen back.
  useEffect(() => {
    const s = sizes.current;
    const p = paramsRef.current;
    const wasPaused = s.wasPaused;
    s.wasPaused = p.videoPaused;
    if (!sharedVideo || wasPaused === p.videoPaused) return;
    if (p.videoPaused) {
      rememberScales(s.remembered, p.videoScale, p.videoWidthScale, p.videoHeightScale);
    } else {
      s.size.velocity = 0;
      autoPause.reset();
      videoMaterial.uniforms.uOpacity.value = autoPause.opacityRef.current;
    }
  }, [params.videoPaused, sharedVideo, autoPause, videoMaterial]);

  useFrame(({ camera, clock, size }) => {
    const p = paramsRef.current;
    const s = sizes.current;
    const levels = nrg.current.nrg;
    const B = levels.bass;
    const M = levels.mid;
    const H = levels.high;
    const E = levels.energy;
    const t = clock.elapsedTime;
    const now = performance.now();

    if (!p.videoPaused) rememberScales(s.remembered, p.videoScale, p.videoWidthScale, p.videoHeightScale);
    const widthScale = s.remembered.width;
    const heightScale = s.remembered.height;

    autoPause.updateAutoPause(E, p.videoPaused);

    const bounceOn = p.pulseEnabled && p.bounce;
    const Q = stepBounce(s.bounce, now, kick.hit, bounceOn, p.pulseDelay);
    const R = stepZoom(s.zoom, p.energyZoom, E, p.audioSensitivity, p.videoScale);

    const viewportAspect = size.height > 0 ? size.width / size.height : 16 / 9;
    const limits = screenLimits(viewportAspect, p.videoZPosition, heightScale, s.limits);
    stepScreenSize(s.size, s.remembered.scale * R * Q, limits.maxSize);
    const dims = screenDimensions(s.aspect, s.size.value, widthScale, heightScale, limits, s.dims);

    const turn = p.cameraRotateAroundVideo ? 0.5 * Math.sin(0.9 * t) : 0;
    const scr = screen.current;
    if (scr) {
      scr.scale.set(dims.width, dims.height, 1);
      scr.rotation.y = turn;
    }

    const v = videoMaterial.uniforms;
    bindVideoUniforms(v, videoSampler.current);
    v.uTime.value = t;
    v.uEnergy.value = E;
    v.uBass.value = B;
    v.uMid.value = M;
    v.uHigh.value = H;
    v.uOpacity.value = autoPause.opacityRef.current;
    v.uEdgeSoftness.value = p.videoEdgeSoftness ?? 0;
    v.uHolographic.value = p.holographicEnabled ? 1 : 0;
    v.uHolographicIntensity.value = p.holographicIntensity ?? 0.5;
    v.uRotation.value = 0;

    const b = backdropMaterial.uniforms;
    b.uTime.value = t;
    b.uBass.value = B;
    b.uMid.value = M;
    b.uHigh.value = H;
    b.uEnergy.value = E;
    b.uSensitivity.value = p.audioSensitivity;
    b.uCymaticVisibility.value = 5 * p.cymaticVisibility;
    const back = backdrop.current;
    if (back) {
      back.scale.set(1.1 * WALL_HEIGHT * viewportAspect, 2.2 * WALL_HEIGHT, 1);
      back.rotation.y = turn;
    }

    const cam = camera as PerspectiveCamera;
    if (cam.fov !== CAMERA_FOV) {
      cam.fov = CAMERA_FOV;
      cam.updateProjectionMatrix();
    }
    cam.position.set(0, 1.2, 35);
    cam.lookAt(0, 4, -50);
  });

  return (
    <Precompiled>
      <mesh ref={backdrop} geometry={geometry} material={backdropMaterial} position={[0, 0, BACKDROP_Z]} />
      <mesh
        ref={screen}
        geometry={geometry}
        material={videoMaterial}
        position={[params.videoXPosition || 0, params.videoYPosition || 0, params.videoZPosition || -20]}
      />
    </Precompiled>
  );
}
