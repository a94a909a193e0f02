import type { ThreeElement } from '@react-three/fiber';
import { edgeStepGlsl } from './chunks/edgeStep';
import { defineMaterial } from './defineMaterial';

// A rotating, breathing spiral of glowing points whose colours cycle along its depth.

const vertexShader = /* glsl */ `
uniform float uTime;
uniform float uAudioData;
uniform vec3 uColorPrimary;
uniform vec3 uColorSecondary;
uniform vec3 uColorAccent;
varying float vAngle;
varying float vDepth;
varying vec3 vColour;
varying float vAudio;

void main() {
  float A = uAudioData;
  float t = uTime;
  vec3 P = position;
  float theta = 0.4 * P.z + 0.8 * t + 3.0 * A + 0.5 * sin(0.2 * P.z + 1.5 * t);
  float ct = cos(theta);
  float st = sin(theta);
  vec2 xy = vec2(P.x * ct - P.y * st, P.x * st + P.y * ct);
  xy *= 1.0 + 0.1 * sin(2.0 * t) + 0.08 * sin(3.5 * t + 0.1 * P.z) + 0.4 * A;
  float w = 0.3 * A * sin(0.5 * P.z - 4.0 * t);
  xy += w * vec2(ct, st);
  float D = (P.z + 20.0) / 40.0;

  vec3 p1 = 1.5 * uColorPrimary;
  vec3 s1 = 1.5 * uColorSecondary;
  vec3 a2 = 2.0 * uColorAccent;
  float k = fract(4.0 * D + 0.3 * t + 0.1 * theta);
  vec3 C;
  if (k < 0.2) C = mix(p1, s1, 5.0 * k);
  else if (k < 0.4) C = mix(s1, a2, 5.0 * (k - 0.2));
  else if (k < 0.6) C = mix(a2, s1, 5.0 * (k - 0.4));
  else if (k < 0.8) C = mix(s1, p1, 5.0 * (k - 0.6));
  else C = mix(p1, 1.8 * uColorAccent, 5.0 * (k - 0.8));
  C *= (0.7 + 0.6 * A) * (0.6 + 0.5 * (1.0 - D));

  vec4 mv = modelViewMatrix * vec4(xy, P.z, 1.0);
  gl_PointSize = (35.0 + 25.0 * A) * (1.0 + 0.5 * (1.0 - D)) / (-mv.z);
  gl_Position = projectionMatrix * mv;
  vAngle = theta;
  vDepth = D;
  vColour = C;
  vAudio = A;
}
`;

const fragmentShader = /* glsl */ `
uniform float uTime;
uniform float uOpacity;
uniform vec3 uColorPrimary;
uniform vec3 uColorAccent;
varying float vAngle;
varying float vDepth;
varying vec3 vColour;
varying float vAudio;
${edgeStepGlsl}

void main() {
  float t = uTime;
  float A = vAudio;
  float D = vDepth;
  vec2 c = gl_PointCoord - 0.5;
  float d = length(c);
  float g = exp(-4.0 * d);
  float alpha = 0.8 * (1.0 - edgeStep(0.1, 0.5, d)) + 0.4 * g + 0.5 * exp(-8.0 * d) * (0.5 + 0.5 * sin(4.0 * t + vAngle));
  float phi = atan(c.y, c.x);
  float arm = abs(sin(2.0 * phi + vAngle));
  alpha += 0.3 * A * (1.0 - 2.0 * d) * arm * arm * arm;
  alpha *= (0.5 + 0.5 * (0.5 + 0.5 * sin(3.0 * t + 15.0 * D))) * (0.5 + 0.6 * (1.0 - D));

  vec3 col = vColour
    + vec3(0.4 * g * A)
    + uColorAccent * 0.3 * (0.5 + 0.5 * sin(6.0 * phi + 5.0 * t)) * (1.0 - 2.0 * d)
    + uColorPrimary * 0.5 * A * A
    + vec3(0.4 * step(0.7, A) * step(0.5, fract(12.0 * t)));

  float a = clamp(alpha * uOpacity, 0.0, 1.0);
  if (a < 0.02) discard;
  gl_FragColor = vec4(col, a);
  #include <colorspace_fragment>
}
`;

export const SpiralMaterial = defineMaterial(
  'SpiralMaterial',
  {
    uTime: 0,
    uAudioData: 0,
    uOpacity: 1,
    uColorPrimary: '#00ffff',
    uColorSecondary: '#ff00ff',
    uColorAccent: '#ffff00',
  },
  vertexShader,
  fragmentShader,
);

declare module '@react-three/fiber' {
  interface ThreeElements {
    spiralMaterial: ThreeElement<typeof SpiralMaterial>;
  }
}
