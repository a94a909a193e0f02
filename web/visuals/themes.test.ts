import { describe, expect, it } from 'vitest';
import { selectTheme, stepTheme, themeCatalog } from './themes';
import { defaultVisualizerParams, persistedParamKeys, particleCountFor, type VisualizerParams } from './visualizerParams';
import { geometryDetailFor, QualityPresets } from './qualityPresets';

const base: VisualizerParams = defaultVisualizerParams;

describe('settings record', () => {
  it('has 56 keys of which 42 persist, and the defaults carry the first theme', () => {
    expect(Object.keys(base)).toHaveLength(56);
    expect(new Set(persistedParamKeys).size).toBe(42);
    const transient = Object.keys(base).filter((k) => !persistedParamKeys.includes(k as keyof VisualizerParams));
    expect(transient.sort()).toEqual(
      [
        'videoEdgeSoftness', 'videoUrl', 'videoSyncEnabled', 'videoPaused', 'webcamDeviceId', 'fullnessWeight',
        'modelUrl', 'modelXPosition', 'modelYPosition', 'modelZPosition', 'modelRotationX', 'modelRotationY',
        'modelRotationZ', 'layerOrder',
      ].sort(),
    );
    const first = selectTheme(base, themeCatalog[0]);
    expect(first).toEqual(base);
  });

  it.each([
    [250.7, 250],
    [50, 100],
    [0.4, 1000],
    [-3, 1000],
    [Number.NaN, 1000],
    ['300', 1000],
  ])('particleCount %s draws %s particles', (value, count) => {
    expect(particleCountFor(value)).toBe(count);
  });

  it('maps detail levels to segment counts, unknown levels to medium', () => {
    expect(geometryDetailFor(QualityPresets.performance.geometryDetail).sphere).toBe(32);
    expect(geometryDetailFor('ultra').floor).toEqual({ width: 256, depth: 128 });
    expect(geometryDetailFor('bogus')).toEqual(geometryDetailFor('medium'));
  });
});

describe('theme choice', () => {
  const tweaked: VisualizerParams = {
    ...base,
    videoVisibility: 0.9,
    audioSensitivity: 1,
    layerOrder: { cymatic: -1000, video: 0, model: 1000 },
  };

  it('selectTheme applies the look and the defaults; any choice resets the layer order', () => {
    const sphere = selectTheme(tweaked, themeCatalog[1]);
    expect(sphere.currentTheme).toBe('sphere');
    expect(sphere.shaderMode).toBe('sphere');
    expect(sphere.colorPalette).toEqual({ primary: '#00ffff', secondary: '#ff00ff', accent: '#8800ff' });
    expect(sphere.layerOrder.model).toBe(-500);
    expect(sphere.videoVisibility).toBe(0.9);
    const ledWall = selectTheme(sphere, themeCatalog[0]);
    expect(ledWall.videoVisibility).toBe(0.4);
    expect(ledWall.audioSensitivity).toBe(2.4);
  });

  it.each([
    ['all-camera', 1, 'led-wall'],
    ['led-wall', -1, 'all-camera'],
    ['tunnel', 1, 'tavrilume'],
    ['not-a-theme', 1, 'led-wall'],
    ['not-a-theme', -1, 'christmas-floor'],
  ] as const)('stepping from %s by %i gives %s', (from, direction, to) => {
    const { params, theme } = stepTheme({ ...tweaked, currentTheme: from }, direction);
    expect(theme.id).toBe(to);
    expect(params.currentTheme).toBe(to);
    expect(params.shaderMode).toBe(theme.shaderMode);
    expect(params.layerOrder.model).toBe(-500);
    // stepping never applies a theme's defaults
    expect(params.videoVisibility).toBe(0.9);
    expect(params.audioSensitivity).toBe(1);
  });

  it('does not share palette objects between the catalogue and the settings', () => {
    const chosen = selectTheme(base, themeCatalog[2]);
    chosen.colorPalette.primary = '#000000';
    expect(themeCatalog[2].colorPalette.primary).toBe('#ff3333');
  });
});
