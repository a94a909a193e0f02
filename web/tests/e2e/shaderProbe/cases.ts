import type { ShaderMaterial } from 'three';
import type { registeredMaterials } from '../../../visuals/materials/registry';

export interface PixelCase {
  material: keyof typeof registeredMaterials;
  label: string;
  kind: 'points' | 'plane' | 'grid';
  attributes?: Record<string, number>;
  setUp: (m: ShaderMaterial) => void;
  /** Pixel in render-target coordinates (origin bottom left). */
  pixel: [number, number];
  expected: (size: number) => number[];
  tolerance: number;
}

export const pixelCases: PixelCase[] = [];
