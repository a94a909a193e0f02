import {
  defaultLayerOrder,
  type ColorPalette,
  type LayerOrder,
  type VisualizerParams,
} from './visualizerParams';

export interface ThemeDefinition {
  id: string;
  /** Display name: an emoji, a blank and words. */
  name: string;
  shaderMode: string;
  colorPalette: ColorPalette;
  layerOrder?: LayerOrder;
  /** Settings applied when the theme is chosen directly (not when stepped onto). */
  defaults?: Partial<VisualizerParams>;
  description: string;
  imageUrl?: string;
}

const flowerGirl = '/images/flower_girl.png';

// The order is the selection order of the digit keys, stepping and the panel's numbering.
export const themeCatalog: readonly ThemeDefinition[] = [
  {
    id: 'led-wall',
    name: '🌐 LED Wall',
    shaderMode: 'ledWall',
    colorPalette: { primary: '#ff0088', secondary: '#00ffff', accent: '#ffaa00' },
    layerOrder: { ...defaultLayerOrder },
    defaults: { videoVisibility: 0.4, audioSensitivity: 2.4 },
    description: 'Inside a giant LED dome - immersive LED wall experience',
  },
  {
    id: 'sphere',
    name: '🔮 Sphere',
    shaderMode: 'sphere',
    colorPalette: { primary: '#00ffff', secondary: '#ff00ff', accent: '#8800ff' },
    layerOrder: { ...defaultLayerOrder },
    description: 'Cellular structures with bio-digital pulsing organism',
  },
  {
    id: 'vortex',
    name: '🌀 Vortex Tunnel',
    shaderMode: 'vortex',
    colorPalette: { primary: '#ff3333', secondary: '#00cccc', accent: '#ffffff' },
    layerOrder: { ...defaultLayerOrder },
    description: 'Fly through a tunnel wrapped with Tavrilume imagery',
    imageUrl: flowerGirl,
  },
  {
    id: 'tunnel',
    name: '🚀 Infinite Tunnel',
    shaderMode: 'tunnel',
    colorPalette: { primary: '#ff0066', secondary: '#00ffcc', accent: '#ffffff' },
    layerOrder: { ...defaultLayerOrder },
    description: 'Immersive tube tunnel',
  },
  {
    id: 'tavrilume',
    name: '🎬 Tavrilume',
    shaderMode: 'image',
    colorPalette: { primary: '#ff3333', secondary: '#00cccc', accent: '#ffffff' },
    layerOrder: { ...defaultLayerOrder },
    description: 'Audio-reactive image distortion - waves, ripples, chromatic aberration',
    imageUrl: flowerGirl,
  },
  {
    id: 'christmas-floor',
    name: '🏔️ Terrain',
    shaderMode: 'floor',
    colorPalette: { primary: '#ff0000', secondary: '#ff4400', accent: '#ffffff' },
    layerOrder: { ...defaultLayerOrder },
    description: 'Festive floor spectrum with red and white waves',
  },
  {
    id: 'all-camera',
    name: '📹 Cameras',
    shaderMode: 'allCamera',
    colorPalette: { primary: '#00ffff', secondary: '#ff00ff', accent: '#ffffff' },
    layerOrder: { ...defaultLayerOrder },
    description: 'Display all connected cameras arranged in a circle',
  },
];

export function findTheme(id: string): ThemeDefinition | undefined {
  return themeCatalog.find((theme) => theme.id === id);
}

function withLook(params: VisualizerParams, theme: ThemeDefinition): VisualizerParams {
  return {
    ...params,
    currentTheme: theme.id,
    shaderMode: theme.shaderMode,
    colorPalette: { ...theme.colorPalette },
    layerOrder: { ...(theme.layerOrder ?? defaultLayerOrder) },
  };
}

/** A direct theme choice: the theme's look, then its setting defaults. */
export function selectTheme(params: VisualizerParams, theme: ThemeDefinition): VisualizerParams {
  return { ...withLook(params, theme), ...(theme.defaults ?? {}) };
}

export interface ThemeStep {
  params: VisualizerParams;
  /** The theme stepped onto, so the caller can name it in its notice. */
  theme: ThemeDefinition;
}

/** Steps through the catalogue with wrap-around; a theme's defaults are not applied. */
export function stepTheme(params: VisualizerParams, direction: 1 | -1): ThemeStep {
  const count = themeCatalog.length;
  const position = themeCatalog.findIndex((theme) => theme.id === params.currentTheme);
  const next = direction === 1 ? (position + 1) % count : (position - 1 + count) % count;
  const theme = themeCatalog[next];
  return { params: withLook(params, theme), theme };
}
