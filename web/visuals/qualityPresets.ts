import type { PerformancePresetName } from './visualizerParams';

export type GeometryDetailLevel = 'low' | 'medium' | 'high' | 'ultra';

export interface GraphicsPreset {
  /** Upper bound of the canvas pixel ratio. */
  dpr: number;
  bloomEnabled: boolean;
  bloomResolution: number;
  bloomLevels: number;
  postProcessing: boolean;
  geometryDetail: GeometryDetailLevel;
  antialias: boolean;
}

export const QualityPresets: Record<PerformancePresetName, GraphicsPreset> = {
  performance: {
    dpr: 1,
    bloomEnabled: false,
    bloomResolution: 0.25,
    bloomLevels: 3,
    postProcessing: false,
    geometryDetail: 'low',
    antialias: false,
  },
  balanced: {
    dpr: 1.5,
    bloomEnabled: true,
    bloomResolution: 0.5,
    bloomLevels: 4,
    postProcessing: true,
    geometryDetail: 'medium',
    antialias: false,
  },
  quality: {
    dpr: 2,
    bloomEnabled: true,
    bloomResolution: 0.75,
    bloomLevels: 5,
    postProcessing: true,
    geometryDetail: 'high',
    antialias: false,
  },
  ultra: {
    dpr: 3,
    bloomEnabled: true,
    bloomResolution: 1,
    bloomLevels: 6,
    postProcessing: true,
    geometryDetail: 'ultra',
    antialias: true,
  },
};

export function isPerformancePresetName(value: unknown): value is PerformancePresetName {
  return typeof value === 'string' && Object.prototype.hasOwnProperty.call(QualityPresets, value);
}

export interface GeometryDetail {
  floor: { width: number; depth: number };
  wall: { width: number; height: number };
  /** Segments in both directions of the radius-3 sphere. */
  sphere: number;
}

/** Segment counts for a detail level; unknown levels get the medium counts. */
export function geometryDetailFor(level: string): GeometryDetail {
  switch (level) {
    case 'low':
      return { floor: { width: 64, depth: 32 }, wall: { width: 32, height: 16 }, sphere: 32 };
    case 'high':
      return { floor: { width: 192, depth: 96 }, wall: { width: 96, height: 48 }, sphere: 96 };
    case 'ultra':
      return { floor: { width: 256, depth: 128 }, wall: { width: 128, height: 64 }, sphere: 128 };
    default:
      return { floor: { width: 128, depth: 64 }, wall: { width: 64, height: 32 }, sphere: 64 };
  }
}
