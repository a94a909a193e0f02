import type { ThreeElement } from '@react-three/fiber';
import { edgeStepGlsl } from './chunks/edgeStep';
import { defineMaterial } from './defineMaterial';
import { videoWithWebcamDefaults, videoWithWebcamGlsl } from './videoWithWebcam';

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
uniform vec3 uGlowColor;
uniform float uBass;
varying vec3 vNormal;
${edgeStepGlsl}
${videoWithWebcamGlsl}

void main() {
  if (uOpacity < 0.01 && uWebcamOpacity < 0.01) discard;
  float facing = vNormal.z;
  if (facing < 0.0) discard;
  vec2 uv = 0.5 * vNormal.xy + 0.5;
  vec4 picture = videoWithWebcam(uv);
  vec3 colour = picture.rgb;
  float alpha = picture.a;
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
    ...videoWithWebcamDefaults,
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
