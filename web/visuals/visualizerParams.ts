// The flat record of visual settings that App holds and every visual unit reads.

export interface ColorPalette {
  primary: string;
  secondary: string;
  accent: string;
}

/** Render order of the three layers; lower draws first. */
export interface LayerOrder {
  cymatic: number;
  video: number;
  model: number;
}

export const defaultLayerOrder: LayerOrder = { cymatic: -1000, video: 0, model: -500 };

export type PerformancePresetName = 'performance' | 'balanced' | 'quality' | 'ultra';

export interface VisualizerParams {
  cymaticVisibility: number;
  cymaticScale: number;
  cymaticWidth: number;
  videoVisibility: number;
  videoScale: number;
  videoWidthScale: number;
  videoHeightScale: number;
  videoEdgeSoftness: number;
  frequencyScale: number;
  complexity: number;
  videoUrl: string | null;
  videoSyncEnabled: boolean;
  videoPaused: boolean;
  videoXPosition: number;
  videoYPosition: number;
  videoZPosition: number;
  webcamEnabled: boolean;
  webcamDeviceId: string;
  webcamVisibility: number;
  webcamScale: number;
  webcamMirror: boolean;
  webcamPinTopRight: boolean;
  rotateX: boolean;
  rotateY: boolean;
  rotateZ: boolean;
  audioReactiveTheme: boolean;
  audioReactiveVideo: boolean;
  audioReactiveModel: boolean;
  audioReactiveCamera: boolean;
  energyZoom: boolean;
  modelTravel: boolean;
  audioSensitivity: number;
  fullnessWeight: number;
  beatSensitivity: number;
  /** Milliseconds between a detected kick and the pulse it starts. */
  pulseDelay: number;
  pulseEnabled: boolean;
  bounce: boolean;
  modelUrl: string | null;
  modelScale: number;
  modelVisibility: number;
  modelXPosition: number;
  modelYPosition: number;
  modelZPosition: number;
  /** Degrees. */
  modelRotationX: number;
  modelRotationY: number;
  modelRotationZ: number;
  particleCount: number;
  cameraRotateAroundVideo: boolean;
  holographicEnabled: boolean;
  holographicIntensity: number;
  nrgGain: number;
  currentTheme: string;
  shaderMode: string;
  colorPalette: ColorPalette;
  layerOrder: LayerOrder;
  performancePreset: PerformancePresetName;
}

export type VisualizerParamKey = keyof VisualizerParams;

// Includes the first theme's look (LED wall): its palette, mode and its two setting defaults.
export const defaultVisualizerParams: VisualizerParams = {
  cymaticVisibility: 1,
  cymaticScale: 5,
  cymaticWidth: 4,
  videoVisibility: 0.4,
  videoScale: 2,
  videoWidthScale: 1,
  videoHeightScale: 1,
  videoEdgeSoftness: 0.3,
  frequencyScale: 2,
  complexity: 1,
  videoUrl: null,
  videoSyncEnabled: false,
  videoPaused: false,
  videoXPosition: 0,
  videoYPosition: -1.3,
  videoZPosition: -2,
  webcamEnabled: false,
  webcamDeviceId: '',
  webcamVisibility: 0.76,
  webcamScale: 2,
  webcamMirror: true,
  webcamPinTopRight: false,
  rotateX: true,
  rotateY: true,
  rotateZ: true,
  audioReactiveTheme: true,
  audioReactiveVideo: true,
  audioReactiveModel: true,
  audioReactiveCamera: true,
  energyZoom: true,
  modelTravel: true,
  audioSensitivity: 2.4,
  fullnessWeight: 0.5,
  beatSensitivity: 4.5,
  pulseDelay: 75,
  pulseEnabled: true,
  bounce: false,
  modelUrl: '/tavrilume_3d.glb',
  modelScale: 1,
  modelVisibility: 0.8,
  modelXPosition: 0,
  modelYPosition: 0,
  modelZPosition: 0,
  modelRotationX: 0,
  modelRotationY: 0,
  modelRotationZ: 0,
  particleCount: 100,
  cameraRotateAroundVideo: true,
  holographicEnabled: false,
  holographicIntensity: 0.5,
  nrgGain: 1,
  currentTheme: 'led-wall',
  shaderMode: 'ledWall',
  colorPalette: { primary: '#ff0088', secondary: '#00ffff', accent: '#ffaa00' },
  layerOrder: { ...defaultLayerOrder },
  performancePreset: 'ultra',
};

/** The keys kept across runs; every other key starts from its default at each run. */
export const persistedParamKeys: readonly VisualizerParamKey[] = [
  'currentTheme',
  'shaderMode',
  'colorPalette',
  'videoVisibility',
  'cymaticVisibility',
  'modelVisibility',
  'webcamVisibility',
  'videoScale',
  'videoWidthScale',
  'videoHeightScale',
  'cymaticScale',
  'cymaticWidth',
  'modelScale',
  'webcamScale',
  'videoXPosition',
  'videoYPosition',
  'videoZPosition',
  'audioSensitivity',
  'nrgGain',
  'frequencyScale',
  'complexity',
  'particleCount',
  'pulseDelay',
  'beatSensitivity',
  'holographicIntensity',
  'energyZoom',
  'cameraRotateAroundVideo',
  'webcamPinTopRight',
  'webcamMirror',
  'rotateX',
  'rotateY',
  'rotateZ',
  'modelTravel',
  'bounce',
  'pulseEnabled',
  'webcamEnabled',
  'holographicEnabled',
  'audioReactiveTheme',
  'audioReactiveVideo',
  'audioReactiveModel',
  'audioReactiveCamera',
  'performancePreset',
];

/** Library path picked as the first video when the library holds it. */
export const defaultVideoFile = 'tavrilume-girl.mp4';

/** Particle count actually drawn for a `particleCount` setting. */
export function particleCountFor(value: unknown): number {
  if (typeof value !== 'number' || Number.isNaN(value)) return 1000;
  const whole = Math.floor(value);
  if (whole === 0 || whole < 0) return 1000;
  return Math.max(100, whole);
}
