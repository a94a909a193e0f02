import { Matrix4, Vector4 } from 'three';
import type { ShaderMaterial } from 'three';
import type { VideoUniforms } from '../scene/videoSampler';
import { blankVideoTexture } from './blankTextures';

/**
 * GLSL that gives a registered material the shared `sampleVideo(uv)`, reading its RGB path
 * from the material's own picture uniform (`map`, `uVideoTexture`): the names of the
 * material stay, the sampler's plane uniforms come along.
 */
export function videoSamplerGlsl(pictureUniform: string, sampleChunk: string): string {
  return `#define uVideoRgb ${pictureUniform}\n${sampleChunk}\n#undef uVideoRgb\n`;
}

/** Defaults of the sampler's plane uniforms: no planes, so the picture uniform is read. */
export const videoPlaneDefaults = {
  uVideoY: blankVideoTexture,
  uVideoU: blankVideoTexture,
  uVideoV: blankVideoTexture,
  uVideoPlanes: 0,
  uVideoYuvToRgb: new Matrix4(),
  uVideoLumaFit: new Vector4(1, 1, 1, 1),
  uVideoChromaFit: new Vector4(1, 1, 1, 1),
} as const;

/**
 * The material's uniforms in the shape `bindVideoUniforms` writes, with the picture uniform
 * standing for the RGB path. Make it once per material; it holds the material's own uniform
 * objects, so binding through it changes the material.
 */
export function videoUniformsOf(material: ShaderMaterial, pictureUniform: string): VideoUniforms {
  const u = material.uniforms;
  return {
    uVideoRgb: u[pictureUniform],
    uVideoY: u.uVideoY,
    uVideoU: u.uVideoU,
    uVideoV: u.uVideoV,
    uVideoPlanes: u.uVideoPlanes,
    uVideoYuvToRgb: u.uVideoYuvToRgb,
    uVideoLumaFit: u.uVideoLumaFit,
    uVideoChromaFit: u.uVideoChromaFit,
  } as VideoUniforms;
}
