import type { ThreeElement } from '@react-three/fiber';
import { edgeStepGlsl } from './chunks/edgeStep';
import { defineMaterial } from './defineMaterial';

// Small red dots that ripple outward from the centre with the music.

const vertexShader = /* glsl */ `
uniform float uTime;
uniform float uAudioData;
uniform float uScale;
uniform float uOpacity;
attribute float aRandom;
varying vec3 vColour;
varying float vLight;
varying float vOpacity;

void main() {
  float A = uAudioData;
  float t = uTime;
  float d0 = length(position);
  float ripple = sin(8.0 * d0 - 4.0 * t);
  vec3 n = normalize(position);
  float disp = 0.6 * A + 0.3 * A * ripple + 0.1 * A * sin(30.0 * t + 15.0 * aRandom);
  vec3 q = position + n * disp;
  vec4 mv = modelViewMatrix * vec4(q * uScale, 1.0);
  float b = (1.5 + 3.0 * A) * (1.0 + 0.5 * sqrt(uScale)) * uScale;
  gl_PointSize = max(1.0, b * clamp(1.0 / (-mv.z), 0.1, 2.0));
  gl_Position = projectionMatrix * mv;

  vec3 dark = vec3(0.55, 0.08, 0.08);
  vec3 brand = vec3(0.85, 0.12, 0.12);
  vec3 bright = vec3(1.0, 0.2, 0.2);
  float m = (sin(3.0 * d0 + 2.0 * t) + 1.0) / 2.0;
  vColour = mix(mix(dark, brand, m), bright, 0.5 * A);
  vLight = max(0.6, 0.8 * dot(n, normalize(vec3(0.5, 1.0, 0.3))));
  vOpacity = uOpacity;
}
`;

const fragmentShader = /* glsl */ `
varying vec3 vColour;
varying float vLight;
varying float vOpacity;
${edgeStepGlsl}

void main() {
  float d = length(gl_PointCoord - 0.5);
  if (d > 0.5) discard;
  float alpha = (1.0 - edgeStep(0.1, 0.5, d)) * vOpacity;
  vec3 col = vColour * vLight + vec3(0.08, 0.01, 0.01) * (1.0 - 2.0 * d) * 0.3;
  gl_FragColor = vec4(col, alpha);
  #include <colorspace_fragment>
}
`;

export const RedParticleMaterial = defineMaterial(
  'RedParticleMaterial',
  { uTime: 0, uAudioData: 0, uScale: 1, uOpacity: 1 },
  vertexShader,
  fragmentShader,
);

declare module '@react-three/fiber' {
  interface ThreeElements {
    redParticleMaterial: ThreeElement<typeof RedParticleMaterial>;
  }
}
