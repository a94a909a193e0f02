import { describe, expect, it } from 'vitest';
import { Color, NearestFilter, ShaderMaterial, Texture } from 'three';
import { blankHistoryTexture, blankVideoTexture } from './blankTextures';
import { registeredMaterials } from './registry';

const entries = Object.entries(registeredMaterials);

const srgbToLinear = (c: number) => (c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);

describe('registered shader materials', () => {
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
