import { describe, expect, it } from 'vitest';
import type { WebGLRenderer } from 'three';
import { GlitchEffect, GlitchMode } from 'postprocessing';
import { Vector2 } from 'three';
import { applyHolographicValues, createHolographicEffects } from './holographicComposer';
import { createHolographicChainValues } from './holographicChainStep';

const FRAME_S = 1 / 60;
const isActive = (g: GlitchEffect) => g.uniforms.get('active')!.value as boolean;

function chain(bloomEnabled = true) {
  return createHolographicEffects({ bloomEnabled, bloomResolution: 0.5, bloomLevels: 4 });
}

describe('holographic composer', () => {
  it('a sporadic glitch added for three frames draws nothing: it waits out its own delay first', () => {
    const g = new GlitchEffect({ delay: new Vector2(0.5, 1), duration: new Vector2(0.1, 0.3), strength: new Vector2(0.2, 0.4), ratio: 0.85 });
    expect(g.mode).toBe(GlitchMode.SPORADIC);
    const drawn = [0, 1, 2].map(() => {
      g.update(null as unknown as WebGLRenderer, null as never, FRAME_S);
      return isActive(g);
    });
    expect(drawn).toEqual([false, false, false]);
  });

  it('draws the glitch in every frame the chain asks for it and in no other', () => {
    const c = chain();
    const v = createHolographicChainValues();
    const drawn: boolean[] = [];
    for (const [glitch, draw] of [[false, 0.5], [true, 0.5], [true, 0.9], [true, 0.1], [false, 0.9]] as const) {
      v.glitch = glitch;
      applyHolographicValues(c, v, () => draw);
      c.glitch.update(null as unknown as WebGLRenderer, null as never, FRAME_S);
      drawn.push(isActive(c.glitch));
    }
    expect(drawn).toEqual([false, true, true, true, false]);
  });

  it('hands the frame values to the effects', () => {
    const c = chain();
    const v = { ...createHolographicChainValues(), chromaticX: 0.01, chromaticY: 0.008, bloomIntensity: 0.9, bloomThreshold: 0.12 };
    v.vignetteOffset = 0.33;
    v.vignetteDarkness = 0.44;
    v.noiseOpacity = 0.05;
    v.scanlineOpacity = 0.07;
    applyHolographicValues(c, v, Math.random);
    expect([c.chromatic.offset.x, c.chromatic.offset.y]).toEqual([0.01, 0.008]);
    expect(c.bloom!.intensity).toBeCloseTo(0.9, 6);
    expect(c.bloom!.luminanceMaterial.threshold).toBeCloseTo(0.12, 6);
    expect([c.vignette.offset, c.vignette.darkness]).toEqual([0.33, 0.44]);
    expect(c.noise.blendMode.opacity.value).toBe(0.05);
    expect(c.scanlines.blendMode.opacity.value).toBe(0.07);
  });

  it('leaves the bloom out when the preset has none', () => {
    const c = chain(false);
    expect(c.bloom).toBeNull();
    expect(() => applyHolographicValues(c, createHolographicChainValues(), Math.random)).not.toThrow();
  });
});
