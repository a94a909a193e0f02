import { VIDEO_SAMPLE_GLSL } from '../scene/videoSampleChunk';
import { blankVideoTexture } from './blankTextures';
import { videoPlaneDefaults, videoSamplerGlsl } from './videoSamplerUniforms';

/**
 * The video of a surface that can show the webcam over it (the tunnel's disc, the vortex's
 * spheres): `videoWithWebcam(uv)` is the video dimmed by `uOpacity`, the webcam blended in by
 * its own opacity when there is one, and as alpha the larger of the two opacities.
 */
export const videoWithWebcamGlsl = /* glsl */ `
uniform sampler2D uWebcamTexture;
uniform float uOpacity;
uniform float uWebcamOpacity;
uniform float uHasWebcam;
${videoSamplerGlsl('uVideoTexture', VIDEO_SAMPLE_GLSL)}

vec4 videoWithWebcam(vec2 uv) {
  vec3 colour = sampleVideo(uv).rgb * uOpacity;
  float alpha = uOpacity;
  if (uHasWebcam > 0.5 && uWebcamOpacity > 0.01) {
    colour = mix(colour, texture2D(uWebcamTexture, uv).rgb, uWebcamOpacity);
    alpha = max(alpha, uWebcamOpacity);
  }
  return vec4(colour, alpha);
}
`;

/** The defaults of those uniforms: black pictures, the video fully shown, no webcam. */
export const videoWithWebcamDefaults = {
  uVideoTexture: blankVideoTexture,
  ...videoPlaneDefaults,
  uWebcamTexture: blankVideoTexture,
  uOpacity: 1,
  uWebcamOpacity: 0,
  uHasWebcam: 0,
} as const;
