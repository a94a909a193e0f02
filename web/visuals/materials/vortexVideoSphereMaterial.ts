import type { ThreeElement } from '@react-three/fiber';
import { blankVideoTexture } from './blankTextures';
import { edgeStepGlsl } from './chunks/edgeStep';
import { VIDEO_SAMPLE_GLSL } from '../scene/videoSampleChunk';
import { defineMaterial } from './defineMaterial';
import { videoPlaneDefaults, videoSamplerGlsl } from './videoSamplerUniforms';

// A video sphere of the vortex: only the half facing the camera is drawn, the picture mapped
// by the view-space normal so it stays upright and centred however the sphere turns, with a
// rim that flares with the bass.

const vertexShader = /* glsl */ `
varying vec3 vNormal;

void main() {
  vNormal = normalize(normalMatrix * normal);
  gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0);
}
`;

const fragmentShader = /* glsl */ `
uniform sampler2D uWebcamTexture;
uniform float uOpacity;
uniform float uWebcamOpacity;
uniform float uHasWebcam;
uniform vec3 uGlowColor;
uniform float uBass;
varying vec3 vNormal;
${edgeStepGlsl}
${videoSamplerGlsl('uVideoTexture', VIDEO_SAMPLE_GLSL)}

void main() {
  if (uOpacity < 0.01 && uWebcamOpacity < 0.01) discard;
  float facing = vNormal.z;
  if (facing < 0.0) discard;
  vec2 uv = 0.5 * vNormal.xy + 0.5;
  vec3 colour = sampleVideo(uv).rgb * uOpacity;
  float alpha = uOpacity;
  if (uHasWebcam > 0.5 && uWebcamOpacity > 0.01) {
    colour = mix(colour, texture2D(uWebcamTexture, uv).rgb, uWebcamOpacity);
    alpha = max(alpha, uWebcamOpacity);
  }
  float edge = 1.0 - facing;
  float ring = smoothstep(0.6, 0.8, edge) * edgeStep(1.0, 0.85, edge);
  colour += uGlowColor * ring * (0.5 + 2.0 * uBass) * alpha;
  gl_FragColor = vec4(colour, alpha * smoothstep(0.0, 0.2, facing));
  #include <colorspace_fragment>
}
`;

export const VortexVideoSphereMaterial = defineMaterial(
  'VortexVideoSphereMaterial',
  {
    uVideoTexture: blankVideoTexture,
    ...videoPlaneDefaults,
    uWebcamTexture: blankVideoTexture,
    uOpacity: 1,
    uWebcamOpacity: 0,
    uHasWebcam: 0,
    uGlowColor: '#bc00ff',
    uBass: 0,
    uTime: 0,
  },
  vertexShader,
  fragmentShader,
);

declare module '@react-three/fiber' {
  interface ThreeElements {
    vortexVideoSphereMaterial: ThreeElement<typeof VortexVideoSphereMaterial>;
  }
}
