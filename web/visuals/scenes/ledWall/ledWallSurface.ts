import { DoubleSide, ShaderMaterial } from 'three';
import { uvVertexShader } from '../../materials/chunks/uvVertex';

/** The clock and band levels the scene writes into both LED wall materials every frame. */
export interface LedWallBandUniforms {
  uTime: { value: number };
  uEnergy: { value: number };
  uBass: { value: number };
  uMid: { value: number };
  uHigh: { value: number };
}

/** The same uniforms as the fragment stage declares them. */
export const ledWallBandsGlsl = /* glsl */ `
uniform float uTime;
uniform float uEnergy;
uniform float uBass;
uniform float uMid;
uniform float uHigh;
`;

export function createBandUniforms(): LedWallBandUniforms {
  return { uTime: { value: 0 }, uEnergy: { value: 0 }, uBass: { value: 0 }, uMid: { value: 0 }, uHigh: { value: 0 } };
}

/**
 * A flat, two-sided, blended surface of the wall drawn by `fragmentShader` (which reads
 * `vUv`). Only the video screen writes depth; the backdrop behind it does not.
 */
export function createLedWallSurface<U extends LedWallBandUniforms>(
  name: string,
  uniforms: U,
  fragmentShader: string,
  depthWrite: boolean,
): ShaderMaterial & { uniforms: U } {
  const material = new ShaderMaterial({
    name,
    uniforms: uniforms as unknown as ShaderMaterial['uniforms'],
    vertexShader: uvVertexShader,
    fragmentShader,
    side: DoubleSide,
    transparent: true,
    depthWrite,
  });
  return material as ShaderMaterial & { uniforms: U };
}
