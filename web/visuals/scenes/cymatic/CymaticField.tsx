import { useEffect, useMemo, useRef } from 'react';
import {
  AdditiveBlending,
  BufferAttribute,
  BufferGeometry,
  DoubleSide,
  LinearFilter,
  NormalBlending,
  RepeatWrapping,
  SphereGeometry,
  TextureLoader,
  type Color,
  type Object3D,
  type ShaderMaterial,
  type Texture,
} from 'three';
import { useKick, useNrgSnapshot } from '../../../audio/audioEngineHooks';
import { geometryDetailFor, QualityPresets } from '../../qualityPresets';
import type { VisualizerParams } from '../../visualizerParams';
import { RedParticleMaterial } from '../../materials/redParticleMaterial';
import { SnowflakeMaterial } from '../../materials/snowflakeMaterial';
import { SphereMaterial } from '../../materials/sphereMaterial';
import { SpiralMaterial } from '../../materials/spiralMaterial';
import { VortexMaterial } from '../../materials/vortexMaterial';
import { videoUniformsOf } from '../../materials/videoSamplerUniforms';
import type { SharedVideoSource } from '../../scene/sharedVideoSource';
import { useVideoSampler } from '../../scene/useVideoSampler';
import { bindVideoUniforms } from '../../scene/videoSampler';
import { buildCymaticLayout, cymaticBuildWidth, type Random } from './cymaticBuild';
import { createCymaticMotion, cymaticObjectScale, stepCymaticMotion, type CymaticAudio } from './cymaticMotion';
import { useSceneFrame } from '../../scene/useSceneFrame';
import { Precompiled } from '../../scene/Precompiled';

export interface CymaticFieldProps {
  params: VisualizerParams;
  imageUrl?: string | null;
  sphereWebcamTexture?: Texture | null;
  sharedVideo?: SharedVideoSource | null;
  /** Point scatter; tests pass a seeded one. */
  random?: Random;
}

function makeMaterial(mode: string, params: VisualizerParams): ShaderMaterial {
  const { primary, secondary } = params.colorPalette;
  if (mode === 'sphere') {
    const m = new SphereMaterial();
    m.transparent = true;
    m.depthWrite = false;
    m.side = DoubleSide;
    m.blending = NormalBlending;
    (m.uColor1 as Color).set(primary);
    (m.uColor2 as Color).set(secondary);
    return m;
  }
  const m =
    mode === 'redParticle'
      ? new RedParticleMaterial()
      : mode === 'spiral'
        ? new SpiralMaterial()
        : mode === 'vortex'
          ? new VortexMaterial()
          : new SnowflakeMaterial();
  m.transparent = true;
  m.depthWrite = false;
  m.blending = AdditiveBlending;
  return m;
}

function makeGeometry(mode: string, params: VisualizerParams, random: Random): BufferGeometry {
  if (mode === 'sphere') {
    const detail = geometryDetailFor(QualityPresets[params.performancePreset]?.geometryDetail ?? 'high').sphere;
    return new SphereGeometry(3, detail, detail);
  }
  const layout = buildCymaticLayout(mode, params.particleCount, params.cymaticWidth, random);
  const g = new BufferGeometry();
  g.setAttribute('position', new BufferAttribute(layout.positions, 3));
  for (const [name, values] of Object.entries(layout.attributes)) g.setAttribute(name, new BufferAttribute(values, 1));
  return g;
}

function setColour(material: ShaderMaterial, uniform: string, colour: string): void {
  const u = material.uniforms[uniform];
  if (u) (u.value as Color).set(colour);
}

/**
 * The audio-driven centrepiece of the point and sphere modes: a sphere carrying the video
 * and the webcam, a vortex of rings, a spiral or a cone of points, turning with the mids and
 * highs, breathing with the bass and bouncing on kicks.
 */
export function CymaticField({ params, imageUrl = null, sphereWebcamTexture = null, sharedVideo = null, random = Math.random }: CymaticFieldProps) {
  const mode = params.shaderMode;
  const sphere = mode === 'sphere';
  const paramsRef = useRef(params);
  paramsRef.current = params;
  const webcamRef = useRef(sphereWebcamTexture);
  webcamRef.current = sphereWebcamTexture;
  const nrg = useNrgSnapshot();
  const kick = useKick();
  const motion = useRef(createCymaticMotion(params));
  const audio = useRef<CymaticAudio>({ bass: 0, mid: 0, high: 0, kickHit: false, kickIntensity: 0 });
  const palette = useRef({ primary: '', secondary: '', accent: '' });
  const object = useRef<Object3D>(null);

  const material = useMemo(() => makeMaterial(mode, paramsRef.current), [mode]);
  useEffect(() => {
    palette.current = { primary: '', secondary: '', accent: '' };
    return () => material.dispose();
  }, [material]);

  const builtWidth = useRef(cymaticBuildWidth(params.cymaticWidth));
  const geometry = useMemo(() => {
    builtWidth.current = cymaticBuildWidth(paramsRef.current.cymaticWidth);
    return makeGeometry(mode, paramsRef.current, random);
  }, [mode, params.particleCount, params.cymaticWidth, params.performancePreset, random]);
  useEffect(() => () => geometry.dispose(), [geometry]);

  // The sphere shows the shared video through the one sampler of the source.
  const videoSampler = useVideoSampler(sphere ? sharedVideo : null);
  const sphereVideo = useMemo(() => (sphere ? videoUniformsOf(material, 'uVideoTexture') : null), [sphere, material]);

  const image = useRef<Texture | null>(null);
  useEffect(() => {
    if (mode !== 'vortex' || !imageUrl) return;
    let live = true;
    const texture = new TextureLoader().load(
      imageUrl,
      () => {
        if (live) image.current = texture;
      },
      undefined,
      () => undefined,
    );
    texture.wrapS = RepeatWrapping;
    texture.wrapT = RepeatWrapping;
    texture.minFilter = LinearFilter;
    texture.magFilter = LinearFilter;
    return () => {
      live = false;
      image.current = null;
      texture.dispose();
    };
  }, [mode, imageUrl]);

  useSceneFrame(({ clock }, dt) => {
    const p = paramsRef.current;
    const obj = object.current;
    const u = material.uniforms;
    const s = motion.current;
    const levels = nrg.current.nrg;
    const a = audio.current;
    a.bass = levels.bass;
    a.mid = levels.mid;
    a.high = levels.high;
    a.kickHit = kick.hit;
    a.kickIntensity = kick.intensity;
    const I = (a.mid + a.high) / 2;

    u.uTime.value = clock.elapsedTime;
    u.uAudioData.value = I;
    u.uOpacity.value = s.opacity.value;

    if (mode === 'snowflake') {
      u.uFrequencyScale.value = p.frequencyScale;
      u.uScale.value = p.cymaticScale;
    } else if (sphere) {
      u.uFrequencyScale.value = p.frequencyScale;
      u.uComplexity.value = p.complexity;
      const sampler = videoSampler.current;
      if (sampler && sphereVideo) {
        bindVideoUniforms(sphereVideo, sampler);
        u.uHasVideo.value = 1;
      } else {
        u.uHasVideo.value = 0;
      }
      const webcam = webcamRef.current;
      if (webcam) {
        u.uWebcamTexture.value = webcam;
        u.uHasWebcam.value = 1;
        u.uWebcamOpacity.value = p.webcamEnabled ? p.webcamVisibility : 0;
        u.uWebcamScale.value = p.webcamScale;
      } else {
        u.uHasWebcam.value = 0;
      }
      u.uVideoOpacity.value = s.videoOpacity.value;
    } else if (mode === 'redParticle') {
      u.uScale.value = p.cymaticScale;
    } else if (mode === 'vortex') {
      u.uBass.value = a.bass;
      u.uMid.value = a.mid;
      u.uHigh.value = a.high;
      u.uFrequencyScale.value = p.frequencyScale;
      if (image.current) {
        u.uTexture.value = image.current;
        u.uUseTexture.value = 1;
      } else {
        u.uUseTexture.value = 0;
      }
    }

    const pal = p.colorPalette;
    const last = palette.current;
    if (pal.primary !== last.primary) {
      last.primary = pal.primary;
      setColour(material, 'uColorPrimary', pal.primary);
      setColour(material, 'uColor1', pal.primary);
    }
    if (pal.secondary !== last.secondary) {
      last.secondary = pal.secondary;
      setColour(material, 'uColorSecondary', pal.secondary);
      setColour(material, 'uColor2', pal.secondary);
    }
    if (pal.accent !== last.accent) {
      last.accent = pal.accent;
      setColour(material, 'uColorAccent', pal.accent);
    }

    stepCymaticMotion(s, p, a, dt, performance.now());
    if (sphere) {
      u.uExplosion.value = s.explosion.value;
      u.uBreath.value = s.breath.value;
      u.uVideoScale.value = s.videoScale.value;
    }
    if (obj) {
      obj.rotation.set(s.rotation.x, s.rotation.y, s.rotation.z);
      obj.scale.setScalar(cymaticObjectScale(s, builtWidth.current));
    }
  });

  const order = params.layerOrder.cymatic;
  return (
    <Precompiled watch={material}>
      {sphere ? (
        <mesh ref={object} geometry={geometry} material={material} position={[0, -1, 0]} renderOrder={order} />
      ) : (
        <points ref={object} geometry={geometry} material={material} position={[0, -1, 0]} renderOrder={order} />
      )}
    </Precompiled>
  );
}
