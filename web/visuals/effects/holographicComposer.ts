import type { Camera, Scene, WebGLRenderer } from 'three';
import { Vector2 } from 'three';
import {
  BlendFunction,
  BloomEffect,
  ChromaticAberrationEffect,
  EffectComposer,
  EffectPass,
  GlitchEffect,
  GlitchMode,
  NoiseEffect,
  RenderPass,
  ScanlineEffect,
  VignetteEffect,
} from 'postprocessing';
import type { GraphicsPreset } from '../qualityPresets';
import type { HolographicChainValues } from './holographicChainStep';

export interface HolographicEffects {
  bloom: BloomEffect | null;
  chromatic: ChromaticAberrationEffect;
  vignette: VignetteEffect;
  noise: NoiseEffect;
  scanlines: ScanlineEffect;
  glitch: GlitchEffect;
}

const GLITCH_RATIO = 0.85;

export function createHolographicEffects(
  preset: Pick<GraphicsPreset, 'bloomEnabled' | 'bloomResolution' | 'bloomLevels'>,
): HolographicEffects {
  const bloom = preset.bloomEnabled
    ? new BloomEffect({
        blendFunction: BlendFunction.ADD,
        intensity: 0.6,
        luminanceThreshold: 0.3,
        luminanceSmoothing: 0.9,
        mipmapBlur: true,
        resolutionScale: preset.bloomResolution,
        levels: preset.bloomLevels,
      })
    : null;
  const chromatic = new ChromaticAberrationEffect({
    blendFunction: BlendFunction.NORMAL,
    offset: new Vector2(0.001, 0.001),
    radialModulation: false,
    modulationOffset: 0,
  });
  const vignette = new VignetteEffect({ blendFunction: BlendFunction.NORMAL, offset: 0.3, darkness: 0.5 });
  const noise = new NoiseEffect({ blendFunction: BlendFunction.OVERLAY });
  noise.blendMode.opacity.value = 0;
  const scanlines = new ScanlineEffect({ blendFunction: BlendFunction.OVERLAY, density: 1.5 });
  scanlines.blendMode.opacity.value = 0;
  const glitch = new GlitchEffect({
    delay: new Vector2(0.5, 1),
    duration: new Vector2(0.1, 0.3),
    strength: new Vector2(0.2, 0.4),
    ratio: GLITCH_RATIO,
  });
  // The glitch stays in the chain and is switched by its mode: left in sporadic mode, a glitch
  // added for three frames would still be waiting out its own start delay and draw nothing.
  glitch.mode = GlitchMode.DISABLED;
  return { bloom, chromatic, vignette, noise, scanlines, glitch };
}

/** The composer that draws the scene through the effects, without multisampling. */
export function createHolographicComposer(renderer: WebGLRenderer, scene: Scene, camera: Camera, e: HolographicEffects): EffectComposer {
  const composer = new EffectComposer(renderer, { multisampling: 0 });
  composer.addPass(new RenderPass(scene, camera));
  const continuous = e.bloom ? [e.bloom, e.chromatic, e.vignette, e.noise, e.scanlines] : [e.chromatic, e.vignette, e.noise, e.scanlines];
  composer.addPass(new EffectPass(camera, ...continuous));
  // A glitch moves the picture's coordinates, which the chromatic aberration's convolution
  // cannot share a pass with.
  composer.addPass(new EffectPass(camera, e.glitch));
  return composer;
}

/** Hands one frame's values to the effects; `random` picks a wild or mild glitch frame. */
export function applyHolographicValues(c: HolographicEffects, v: HolographicChainValues, random: () => number): void {
  if (c.bloom) {
    c.bloom.intensity = v.bloomIntensity;
    c.bloom.luminanceMaterial.threshold = v.bloomThreshold;
  }
  c.chromatic.offset.set(v.chromaticX, v.chromaticY);
  c.vignette.offset = v.vignetteOffset;
  c.vignette.darkness = v.vignetteDarkness;
  c.noise.blendMode.opacity.value = v.noiseOpacity;
  c.scanlines.blendMode.opacity.value = v.scanlineOpacity;
  // The same split a sporadic glitch makes once it has triggered: mostly mild, now and then wild.
  c.glitch.mode = v.glitch ? (random() > GLITCH_RATIO ? GlitchMode.CONSTANT_WILD : GlitchMode.CONSTANT_MILD) : GlitchMode.DISABLED;
}
