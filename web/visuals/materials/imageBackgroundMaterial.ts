import type { ThreeElement } from '@react-three/fiber';
import { blankVideoTexture } from './blankTextures';
import { colourGlsl } from './chunks/colour';
import { edgeStepGlsl } from './chunks/edgeStep';
import { simplexNoiseGlsl } from './chunks/simplexNoise';
import { uvVertexShader } from './chunks/uvVertex';
import { defineMaterial } from './defineMaterial';

// A still picture bent by the music: ripples, noise warp, jitter, block glitch, breathing
// zoom, colour split, contrast and saturation, bloom, vignette, scan lines, grain and an
// edge tint. uDistortionStrength scales every displacement.

const fragmentShader = /* glsl */ `
uniform sampler2D uTexture;
uniform float uTime;
uniform float uAudioData;
uniform float uBass;
uniform float uMid;
uniform float uHigh;
uniform float uDistortionStrength;
varying vec2 vUv;
${edgeStepGlsl}
${colourGlsl}
${simplexNoiseGlsl}

void main() {
  float t = uTime;
  float S = uDistortionStrength;
  float A = uAudioData;
  vec2 uv = vUv;
  vec2 dd = uv - 0.5;
  float rho = length(dd);
  float a = atan(dd.y, dd.x);

  float w1 = 0.025 * uBass * S * sin(25.0 * rho - 4.0 * t);
  float w2 = 0.015 * uMid * S * sin(15.0 * rho + 2.0 * t);
  float w3 = 0.01 * uMid * S * sin(3.0 * a + 10.0 * rho - 3.0 * t);
  float nx = 0.04 * uMid * S * snoise2(4.0 * uv + 0.6 * t);
  float ny = 0.04 * uMid * S * snoise2(4.0 * uv + vec2(100.0) + 0.6 * t);
  float nl = 0.02 * A * S * snoise2(2.0 * uv + 0.3 * t);
  float jx = 0.008 * uHigh * S * sin(60.0 * t + 150.0 * uv.y);
  float jy = 0.008 * uHigh * S * cos(55.0 * t + 150.0 * uv.x);
  float gx = 0.05 * S * step(0.7, uHigh) * snoise2(vec2(floor(20.0 * uv.x) / 20.0, floor(10.0 * t)));

  float z = 1.0 + 0.08 * A + 0.02 * sin(1.5 * t);
  vec2 x = dd / z + 0.5;
  x.x += w1 + w2 + w3 + nx + jx + gx;
  x.y += 0.6 * w1 + 0.8 * w2 + ny + jy + nl;

  float s = 0.003 * S + 0.012 * uBass * S;
  vec4 centre = texture2D(uTexture, x);
  vec3 c = vec3(texture2D(uTexture, x + vec2(s, 0.5 * s)).r, centre.g, texture2D(uTexture, x - vec2(s, 0.5 * s)).b);

  c = (c - 0.5) * (1.0 + 0.3 * A) + 0.5;
  c = mix(vec3(luma(c)), c, 1.0 + 0.4 * uBass);
  c += c * edgeStep(0.6, 1.0, luma(c)) * 0.5 * uBass;
  c *= 1.0 + 0.5 * pow(uBass, 1.5);
  c *= clamp(1.0 - 0.6 * rho + 0.3 * A, 0.0, 1.0);
  float scan = 0.5 + 0.5 * sin(400.0 * uv.y + 2.0 * t);
  scan = scan * scan;
  scan = scan * scan;
  c -= 0.05 * uHigh * scan * scan;
  c += 0.04 * (0.5 + 0.5 * A) * snoise2(600.0 * uv + 15.0 * t);
  c += vec3(0.2, 0.1, 0.3) * edgeStep(0.4, 0.7, rho) * 0.3 * uBass;
  gl_FragColor = vec4(c, centre.a);
  #include <colorspace_fragment>
}
`;

export const ImageBackgroundMaterial = defineMaterial(
  'ImageBackgroundMaterial',
  {
    uTexture: blankVideoTexture,
    uTime: 0,
    uAudioData: 0,
    uBass: 0,
    uMid: 0,
    uHigh: 0,
    uDistortionStrength: 1,
  },
  uvVertexShader,
  fragmentShader,
);

declare module '@react-three/fiber' {
  interface ThreeElements {
    imageBackgroundMaterial: ThreeElement<typeof ImageBackgroundMaterial>;
  }
}
