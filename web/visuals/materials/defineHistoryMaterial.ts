import { blankHistoryTexture } from './blankTextures';
import { defineMaterial } from './defineMaterial';

/**
 * A spectrum-history surface (chunks/history.ts): the uniforms the floor and the wall share,
 * reading the empty history until the scene hands over its own.
 */
export function defineHistoryMaterial(name: string, vertexShader: string, fragmentShader: string) {
  return defineMaterial(
    name,
    {
      uTime: 0,
      uHistoryTexture: blankHistoryTexture,
      uFrequencyScale: 2,
      uOpacity: 1,
      uColorPrimary: '#ff0000',
      uColorSecondary: '#00ff00',
      uColorAccent: '#ffffff',
      uAudioData: 0,
    },
    vertexShader,
    fragmentShader,
  );
}
