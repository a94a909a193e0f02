import type { ThreeElement } from '@react-three/fiber';
import { edgeStepGlsl } from './chunks/edgeStep';
import { defineMaterial } from './defineMaterial';

// Six-armed, twinkling snowflake sprites that swell outward with the music.

const vertexShader = /* glsl */ `
uniform float uTime;
uniform float uAudioData;
uniform float uScale;
uniform vec3 uColorPrimary;
uniform vec3 uColorSecondary;
uniform vec3 uColorAccent;
attribute float aRandom;
attribute float aSize;
varying float vTwinkle;
varying float vBright;
varying float vAngle;
varying vec3 vColour;

void main() {
  float A = uAudioData;
  float t = uTime;
  vec3 h = length(position.xz) < 0.001 ? vec3(0.0, 1.0, 0.0) : normalize(vec3(position.x, 0.0, position.z));
  vec3 q = position + h * 0.5 * A * (0.5 + aRandom);
  q.x += 0.05 * A * sin(10.0 * t + 100.0 * aRandom);
  q.z += 0.05 * A * cos(10.0 * t + 100.0 * aRandom);

  float S = 0.5 + 0.5 * sin(t * (3.0 + 5.0 * aRandom) + 6.28 * aRandom);
  float pb = 0.5 + 0.5 * sin(t * (2.0 + 3.0 * aRandom) + 2.0 * 6.28 * aRandom);
  float pop = pb * pb * pb * pb;
  float B = mix(S, 1.0, 0.7 * pop);
  B = mix(B, 1.0, 0.5 * A);

  vec4 mv = modelViewMatrix * vec4(q, 1.0);
  gl_PointSize = 70.0 * (1.0 + 1.5 * A) * uScale * aSize * (1.0 + 0.3 * B) * 2.0 / (-mv.z);
  gl_Position = projectionMatrix * mv;

  vAngle = 6.28 * aRandom + t * (1.0 + aRandom);
  vec3 C = mix(uColorSecondary, uColorAccent, 0.5 * B);
  vColour = mix(C, uColorPrimary, A + 0.3 * aRandom + 0.2 * B);
  vTwinkle = S;
  vBright = B;
}
`;

const fragmentShader = /* glsl */ `
uniform float uOpacity;
varying float vTwinkle;
varying float vBright;
varying float vAngle;
varying vec3 vColour;
${edgeStepGlsl}

float snowflakePattern(vec2 q, float seed) {
  float rho = length(q);
  float ang = atan(q.y, q.x);
  float k = fract(12.34 * seed);
  float a6 = mod(ang, 3.14159 / 3.0) - 3.14159 / 6.0;
  vec2 s = vec2(cos(a6), sin(a6)) * rho;
  float F = 0.4 * edgeStep(0.3, 0.0, rho)
          + 0.8 * edgeStep(0.06 + 0.08 * rho, 0.0, abs(s.x)) * (1.0 - edgeStep(0.0, 0.6, rho));
  if (k > 0.3) {
    for (int n = 0; n < 2; n++) {
      float i = n == 0 ? 0.2 : 0.35;
      F += 0.3 * (1.0 - i) * edgeStep(0.06, 0.0, abs(rho - i)) * edgeStep(0.05, 0.0, abs(s.x - 0.6 * abs(s.y)));
    }
  }
  if (k > 0.5) F += 0.3 * edgeStep(0.35, 0.15, rho) * pow(abs(cos(3.0 * ang)), 1.5);
  if (k > 0.4) {
    float w = abs(sin(6.0 * ang + seed));
    F += 0.15 * w * w * w * edgeStep(0.35, 0.55, rho) * edgeStep(0.75, 0.55, rho);
  }
  float ring = abs(sin(15.0 * rho + seed)) * abs(cos(6.0 * ang + 0.5 * seed));
  F += 0.1 * (1.0 - rho) * ring * ring * ring * ring;
  F += 0.15 * edgeStep(0.8, 0.4, rho) * edgeStep(0.3, 0.5, rho);
  return clamp(F, 0.0, 1.0);
}

void main() {
  vec2 c = gl_PointCoord - 0.5;
  float cs = cos(vAngle);
  float sn = sin(vAngle);
  vec2 q = vec2(c.x * cs - c.y * sn, c.x * sn + c.y * cs);
  float r = 2.0 * length(q);
  if (r > 1.0) discard;
  float a = atan(q.y, q.x);
  float S = vTwinkle;
  float B = vBright;
  float F = snowflakePattern(q, vAngle);

  float s6 = abs(sin(6.0 * a + vAngle));
  float s12 = abs(sin(12.0 * a + 2.0 * vAngle));
  float alpha = F
    + 0.5 * (1.0 - r) * (1.0 - r) * B
    + 0.15 * s6 * s6 * pow(1.0 - r, 1.5) * B
    + 0.2 * edgeStep(0.85, 0.4, r) * edgeStep(0.3, 0.5, r) * S
    + 0.2 * B * s12 * s12 * s12 * s12 * s12 * s12 * F;
  alpha = clamp(alpha, 0.0, 1.0);
  if (alpha < 0.05) discard;

  vec3 col = mix(vColour, vec3(0.7, 0.85, 1.0), 0.3 * F * S);
  col *= 1.0 + 0.5 * B;
  float rim = (1.0 - r) * (1.0 - r);
  col = mix(col, vec3(1.0), 0.7 * rim * rim * B * B);
  gl_FragColor = vec4(col, alpha * uOpacity * (0.6 + 0.4 * S));
  #include <colorspace_fragment>
}
`;

export const SnowflakeMaterial = defineMaterial(
  'SnowflakeMaterial',
  {
    uTime: 0,
    uAudioData: 0,
    uOpacity: 0.8,
    uScale: 1,
    uFrequencyScale: 2,
    uColorPrimary: '#ffffff',
    uColorSecondary: '#88ccff',
    uColorAccent: '#00ffff',
  },
  vertexShader,
  fragmentShader,
);

declare module '@react-three/fiber' {
  interface ThreeElements {
    snowflakeMaterial: ThreeElement<typeof SnowflakeMaterial>;
  }
}
