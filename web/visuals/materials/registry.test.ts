import { describe, expect, it } from 'vitest';
import { Color, NearestFilter, ShaderMaterial, Texture } from 'three';
import { blankHistoryTexture, blankVideoTexture } from './blankTextures';
import { registeredMaterials } from './registry';

const entries = Object.entries(registeredMaterials);

const srgbToLinear = (c: number) => (c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);

// Every uniform's default as the materials' documentation gives it, written out here rather
// than read from the code's own tables: a number, a colour as sRGB hex text or as linear
// components, a placeholder texture, or 'scene' where the scene sets the value at creation.
type Expected = number | `#${string}` | [number, number, number] | 'blankVideo' | 'blankHistory' | 'texture' | 'scene';
const history: Record<string, Expected> = {
  uTime: 0,
  uHistoryTexture: 'blankHistory',
  uFrequencyScale: 2,
  uOpacity: 1,
  uColorPrimary: '#ff0000',
  uColorSecondary: '#00ff00',
  uColorAccent: '#ffffff',
  uAudioData: 0,
};
const documented: Record<keyof typeof registeredMaterials, Record<string, Expected>> = {
  SnowflakeMaterial: {
    uTime: 0,
    uAudioData: 0,
    uOpacity: 0.8,
    uScale: 1,
    uFrequencyScale: 2,
    uColorPrimary: '#ffffff',
    uColorSecondary: '#88ccff',
    uColorAccent: '#00ffff',
  },
  RedParticleMaterial: { uTime: 0, uAudioData: 0, uScale: 1, uOpacity: 1 },
  SpiralMaterial: { uTime: 0, uAudioData: 0, uOpacity: 1, uColorPrimary: '#00ffff', uColorSecondary: '#ff00ff', uColorAccent: '#ffff00' },
  VortexMaterial: {
    uTime: 0,
    uAudioData: 0,
    uBass: 0,
    uMid: 0,
    uHigh: 0,
    uFrequencyScale: 2,
    uOpacity: 1,
    uColorPrimary: '#00ffff',
    uColorSecondary: '#ff00ff',
    uColorAccent: '#ffffff',
    uTexture: 'blankVideo',
    uUseTexture: 0,
  },
  SphereMaterial: {
    uTime: 0,
    uAudioData: 0,
    uOpacity: 0.8,
    uColor1: '#00ffff',
    uColor2: '#ff00ff',
    uVideoTexture: 'blankVideo',
    uWebcamTexture: 'blankVideo',
    uHasVideo: 0,
    uHasWebcam: 0,
    uVideoOpacity: 1,
    uWebcamOpacity: 1,
    uVideoScale: 1,
    uWebcamScale: 2,
    uExplosion: 0,
    uBreath: 1,
    uFrequencyScale: 2,
    uComplexity: 1,
  },
  VideoOverlayMaterial: { map: 'blankVideo', opacity: 1, uTime: 0, uBass: 0, uMid: 0, uHigh: 0, uHolographic: 0, uHolographicIntensity: 0.5 },
  ImageBackgroundMaterial: { uTexture: 'blankVideo', uTime: 0, uAudioData: 0, uBass: 0, uMid: 0, uHigh: 0, uDistortionStrength: 1 },
  FloorCymaticMaterial: history,
  WallCymaticMaterial: history,
  TunnelTubeMaterial: {
    uTime: 0,
    uBass: 0,
    uMid: 0,
    uHigh: 0,
    uEnergy: 0,
    uScrollPos: 0,
    uKickPulse: 0,
    uOpacity: 1,
    uShockwave: 0,
    uShockwaveIntensity: 0,
    uBpmPulse: 0,
    uColorPrimary: [0, 1, 1],
    uColorSecondary: [1, 0, 1],
    uColorAccent: [0.5, 0, 1],
  },
  TunnelDiscMaterial: {
    uVideoTexture: 'texture',
    uWebcamTexture: 'texture',
    uOpacity: 1,
    uWebcamOpacity: 0,
    uHasWebcam: 0,
    uTime: 0,
    uEnergy: 0,
    uGlowColor: [0.5, 0, 1],
    uVideoAspect: 16 / 9,
    uBulge: 1,
    uKickPulse: 0,
  },
  VortexVideoSphereMaterial: {
    uVideoTexture: 'texture',
    uWebcamTexture: 'texture',
    uOpacity: 'scene',
    uWebcamOpacity: 0,
    uHasWebcam: 0,
    uGlowColor: 'scene',
    uBass: 0,
    uTime: 0,
  },
};
// The shared video sampler's plane uniforms come with every video picture; they are not the material's own.
const samplerPlanes = new Set(['uVideoY', 'uVideoU', 'uVideoV', 'uVideoPlanes', 'uVideoYuvToRgb', 'uVideoLumaFit', 'uVideoChromaFit']);

describe('registered shader materials', () => {
  it.each(entries)('%s starts with the documented defaults and no other uniform of its own', (name, Material) => {
    const table = documented[name as keyof typeof registeredMaterials];
    const m = new Material();
    for (const [key, want] of Object.entries(table)) {
      const got = m.uniforms[key]?.value as unknown;
      const where = `${name}.${key}`;
      expect(m.uniforms[key], where).toBeDefined();
      if (typeof want === 'number') expect(got, where).toBeCloseTo(want, 6);
      else if (typeof want === 'string' && want.startsWith('#')) {
        const rgb = [1, 3, 5].map((i) => srgbToLinear(parseInt(want.slice(i, i + 2), 16) / 255));
        expect((got as Color).toArray(), where).toEqual(rgb.map((v) => expect.closeTo(v, 3)));
      } else if (Array.isArray(want)) expect((got as Color).toArray(), where).toEqual(want.map((v) => expect.closeTo(v, 2)));
      else if (want === 'blankVideo') expect((got as Texture).source, where).toBe(blankVideoTexture().source);
      else if (want === 'blankHistory') expect((got as Texture).source, where).toBe(blankHistoryTexture().source);
      else if (want === 'texture') expect(got, where).toBeInstanceOf(Texture);
    }
    const undocumented = Object.keys(m.uniforms).filter((k) => !(k in table) && !samplerPlanes.has(k));
    expect(undocumented).toEqual([]);
  });


  it('hold the nine materials of the scenes, each a shader material named after itself', () => {
    expect(Object.keys(registeredMaterials)).toEqual(
      expect.arrayContaining([
        'FloorCymaticMaterial',
        'ImageBackgroundMaterial',
        'RedParticleMaterial',
        'SnowflakeMaterial',
        'SphereMaterial',
        'SpiralMaterial',
        'VideoOverlayMaterial',
        'VortexMaterial',
        'WallCymaticMaterial',
      ]),
    );
    for (const [name, Material] of entries) {
      const m = new Material();
      expect(m).toBeInstanceOf(ShaderMaterial);
      expect(m.name).toBe(name);
      for (const key of Object.keys(Material.uniformDefaults)) {
        expect(m.uniforms[key], `${name}.${key}`).toBeDefined();
      }
    }
  });

  it.each(entries)('%s exposes every uniform as a property of the same name', (_name, Material) => {
    const m = new Material() as unknown as ShaderMaterial & Record<string, unknown>;
    for (const [key, value] of Object.entries(Material.uniformDefaults)) {
      if (typeof value !== 'number') continue;
      expect(m[key]).toBe(value);
      m[key] = value + 0.25;
      expect(m.uniforms[key].value).toBe(value + 0.25);
      m.uniforms[key].value = 7;
      expect(m[key]).toBe(7);
    }
  });

  it.each(entries)('two instances of %s share no uniform object', (_name, Material) => {
    const a = new Material();
    const b = new Material();
    for (const key of Object.keys(Material.uniformDefaults)) {
      expect(a.uniforms[key]).not.toBe(b.uniforms[key]);
      const va = a.uniforms[key].value;
      if (va !== null && typeof va === 'object') expect(va, key).not.toBe(b.uniforms[key].value);
      if (va instanceof Color) {
        va.set('#123456');
        expect(b.uniforms[key].value.equals(va), `${key} changed through the other instance`).toBe(false);
      }
    }
  });

  it('holds palette colours in linear light, converted from sRGB hex texts', () => {
    const m = new registeredMaterials.SnowflakeMaterial();
    // "#88ccff": 0x88 and 0xcc are mid-range sRGB values, far from their linear ones.
    expect(m.uColorSecondary.r).toBeCloseTo(srgbToLinear(0x88 / 255), 5);
    expect(m.uColorSecondary.g).toBeCloseTo(srgbToLinear(0xcc / 255), 5);
    expect(m.uColorSecondary.b).toBeCloseTo(1, 6);
    m.uColorPrimary.set('#808080');
    expect(m.uColorPrimary.r).toBeCloseTo(0.2158605, 5);
  });

  it('starts texture uniforms on their own texture objects of the shared placeholders', () => {
    const cases: [Texture, Texture, Texture][] = [
      [new registeredMaterials.VideoOverlayMaterial().map, new registeredMaterials.VideoOverlayMaterial().map, blankVideoTexture()],
      [new registeredMaterials.SphereMaterial().uVideoTexture, new registeredMaterials.SphereMaterial().uWebcamTexture, blankVideoTexture()],
      [new registeredMaterials.ImageBackgroundMaterial().uTexture, new registeredMaterials.VortexMaterial().uTexture, blankVideoTexture()],
      [
        new registeredMaterials.FloorCymaticMaterial().uHistoryTexture,
        new registeredMaterials.WallCymaticMaterial().uHistoryTexture,
        blankHistoryTexture(),
      ],
    ];
    for (const [a, b, placeholder] of cases) {
      expect(a).toBeInstanceOf(Texture);
      expect(a).not.toBe(b);
      expect(a).not.toBe(placeholder);
      expect(a.source).toBe(placeholder.source);
      expect(b.source).toBe(placeholder.source);
    }
    expect(blankVideoTexture()).toBe(blankVideoTexture());
  });

  it('has an empty 64 x 32 history placeholder read texel by texel', () => {
    const h = blankHistoryTexture();
    const image = h.image as { width: number; height: number; data: Uint8Array };
    expect(image.width).toBe(64);
    expect(image.height).toBe(32);
    expect(image.data.length).toBe(8192);
    expect(image.data.every((v) => v === 0)).toBe(true);
    expect(h.magFilter).toBe(NearestFilter);
    expect(h.minFilter).toBe(NearestFilter);
  });
});
