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

/** What a theme may add to its row: settings for a direct choice, a picture. */
type ThemeExtras = Pick<ThemeDefinition, 'defaults' | 'imageUrl'>;

/** A theme from its row: every theme takes the default layer order, each its own copy. */
function theme(
  id: string,
  name: string,
  shaderMode: string,
  [primary, secondary, accent]: readonly [string, string, string],
  description: string,
  { defaults, imageUrl }: ThemeExtras = {},
): ThemeDefinition {
  return {
    id,
    name,
    shaderMode,
    colorPalette: { primary, secondary, accent },
    layerOrder: { ...defaultLayerOrder },
    ...(defaults && { defaults }),
    description,
    ...(imageUrl && { imageUrl }),
  };
}

// The order is the selection order of the digit keys, stepping and the panel's numbering.
export const themeCatalog: readonly ThemeDefinition[] = [
  theme('led-wall', '🌐 LED Wall', 'ledWall', ['#ff0088', '#00ffff', '#ffaa00'], 'Inside a giant LED dome - immersive LED wall experience', { defaults: { videoVisibility: 0.4, audioSensitivity: 2.4 } }),
  theme('sphere', '🔮 Sphere', 'sphere', ['#00ffff', '#ff00ff', '#8800ff'], 'Cellular structures with bio-digital pulsing organism'),
  theme('vortex', '🌀 Vortex Tunnel', 'vortex', ['#ff3333', '#00cccc', '#ffffff'], 'Fly through a tunnel wrapped with Tavrilume imagery', { imageUrl: flowerGirl }),
  theme('tunnel', '🚀 Infinite Tunnel', 'tunnel', ['#ff0066', '#00ffcc', '#ffffff'], 'Immersive tube tunnel'),
  theme('tavrilume', '🎬 Tavrilume', 'image', ['#ff3333', '#00cccc', '#ffffff'], 'Audio-reactive image distortion - waves, ripples, chromatic aberration', { imageUrl: flowerGirl }),
  theme('christmas-floor', '🏔️ Terrain', 'floor', ['#ff0000', '#ff4400', '#ffffff'], 'Festive floor spectrum with red and white waves'),
  theme('all-camera', '📹 Cameras', 'allCamera', ['#00ffff', '#ff00ff', '#ffffff'], 'Display all connected cameras arranged in a circle'),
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
