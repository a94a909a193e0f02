import type { ThreeElement } from '@react-three/fiber';
import { edgeStepGlsl } from './chunks/edgeStep';
import { historyFragmentGlsl, historyVertexGlsl } from './chunks/history';
import { defineHistoryMaterial } from './defineHistoryMaterial';

// The spectrum history standing up as a wall: frequency rising up the wall, age running to
// the right, each vertex pushed toward the camera by the amplitude, with a four-stage heat
// ramp, flowing bands, edge glow, peak lightning and pulse waves.

const vertexShader = /* glsl */ `
${historyVertexGlsl}
${edgeStepGlsl}

void main() {
  float f = uv.y;
  float tau = uv.x;
  float a = history(vec2(f, tau));
  float E = 5.0 * uFrequencyScale * a;
  E *= 1.0 + 0.1 * (1.0 - edgeStep(0.0, 0.3, f));
  E = pow(max(E, 0.0), 1.02);
  E *= 1.0 - 0.6 * tau;
  placeOnHistory(E, a, f, tau);
}
`;

const fragmentShader = /* glsl */ `
${historyFragmentGlsl}
${edgeStepGlsl}

void main() {
  float t = uTime;
  float f = vFreq;
  float tau = vAge;
  float I = clamp(0.12 * vHeight + 0.3 * vAmp, 0.0, 1.0);
  vec3 deep = 0.2 * uColorPrimary;
  vec3 mainC = 1.2 * uColorPrimary;
  vec3 hot = 1.5 * uColorSecondary;
  vec3 peak = 2.0 * uColorAccent;
  vec3 c;
  if (I < 0.25) c = mix(deep, mainC, 4.0 * I);
  else if (I < 0.5) c = mix(mainC, hot, 4.0 * (I - 0.25));
  else if (I < 0.75) c = mix(hot, peak, 4.0 * (I - 0.5));
  else c = mix(peak, vec3(1.0), 4.0 * (I - 0.75));

  float band = 0.5 + 0.5 * sin(3.14159 * 8.0 * f + 3.0 * t);
  c += 0.4 * I * uColorSecondary * band * band * band;
  float g = pow(30.0 * fwidth(vHeight), 0.8);
  c += 1.2 * g * uColorAccent + 0.5 * g * uColorSecondary;
  float p = edgeStep(0.6, 0.9, I);
  float bolt = max(0.0, sin(15.0 * t + 20.0 * f));
  bolt = bolt * bolt;
  bolt = bolt * bolt;
  c += vec3(0.6 * p * bolt * bolt);
  float wave = 0.5 + 0.5 * sin(10.0 * tau - 5.0 * t);
  c += 0.3 * I * uColorPrimary * wave * wave * (1.0 - edgeStep(0.0, 0.5, tau));
  c = mix(c, 1.5 * c * mix(uColorPrimary, uColorSecondary, f), 0.2);
  c += 0.15 * uColorPrimary;
  float alpha = historyAlpha(0.5, 0.4 + 0.6 * I * I) + 0.3 * p + 0.2 * g;
  gl_FragColor = vec4(c, clamp(alpha, 0.0, 1.0));
  #include <colorspace_fragment>
}
`;

export const WallCymaticMaterial = defineHistoryMaterial('WallCymaticMaterial', vertexShader, fragmentShader);

declare module '@react-three/fiber' {
  interface ThreeElements {
    wallCymaticMaterial: ThreeElement<typeof WallCymaticMaterial>;
  }
}
