import { QualityPresets } from '../qualityPresets';
import type { PerformancePresetName } from '../visualizerParams';

/** Canvas pixel ratio: the device's, capped by the preset and, while NDI output runs, at 1. */
export function scenePixelRatio(devicePixelRatio: number, preset: PerformancePresetName, ndiActive: boolean): number {
  const cap = QualityPresets[preset]?.dpr ?? 1;
  const ratio = Math.min(devicePixelRatio, cap);
  return ndiActive ? Math.min(ratio, 1) : ratio;
}
