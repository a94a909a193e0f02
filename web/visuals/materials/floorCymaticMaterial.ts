import type { ThreeElement } from '@react-three/fiber';
import { edgeStepGlsl } from './chunks/edgeStep';
import { historyFragmentGlsl, historyVertexGlsl } from './chunks/history';
import { defineHistoryMaterial } from './defineHistoryMaterial';

// The spectrum history as a landscape lying in front of the camera: frequency across, age
// going away, each vertex raised by the smoothed amplitude, coloured by height with glowing
// slopes.

const vertexShader = /* glsl */ `
${historyVertexGlsl}
${edgeStepGlsl}
varying float vBassHit;

void main() {
  float f = uv.x;
  float tau = uv.y;
  float a = 0.3 * history(uv)
          + 0.15 * (history(uv + vec2(0.025, 0.0)) + history(uv - vec2(0.025, 0.0)))
          + 0.1 * (history(uv + vec2(0.05, 0.0)) + history(uv - vec2(0.05, 0.0)))
          + 0.1 * (history(uv + vec2(0.0, 0.03)) + history(uv - vec2(0.0, 0.03)));
  float b = edgeStep(0.3, 0.7, history(vec2(0.05, tau)) + 0.5 * history(vec2(0.15, tau)));
  float E = 8.0 * uFrequencyScale * a;
  E *= 1.0 + 0.5 * (1.0 - edgeStep(0.0, 0.3, f));
  E *= 1.0 + 0.3 * edgeStep(0.25, 0.5, f) * (1.0 - edgeStep(0.5, 0.75, f));
  E = pow(max(E, 0.0), 1.1);
  E *= 1.0 - 0.4 * tau;
  E = max(E, 0.0);
  vBassHit = b;
  placeOnHistory(E, a, f, tau);
}
`;

const fragmentShader = /* glsl */ `
${historyFragmentGlsl}
${edgeStepGlsl}
varying float vBassHit;

void main() {
  float t = uTime;
  float f = vFreq;
  float I = clamp(0.15 * vHeight + 0.8 * vAmp + 0.2, 0.0, 1.0);
  float F = I * (0.7 + 0.3 * (0.5 + 0.5 * sin(3.0 * 6.28318 * f + 2.0 * t)))
              * (0.7 + 0.3 * sin(10.0 * (2.0 * abs(f - 0.5)) - 4.0 * t));
  vec3 c = 0.8 * uColorPrimary;
  c = mix(c, 1.5 * uColorPrimary, F);
  c = mix(c, 1.2 * uColorSecondary, 0.4 * F * (0.5 + 0.5 * sin(3.14159 * f + t)));
  c = mix(c, 2.0 * uColorAccent, edgeStep(0.5, 1.0, F));
  c += 0.15 * uColorPrimary;
  c += 0.6 * uColorAccent * 20.0 * fwidth(vHeight);
  c *= 1.0 + 0.5 * vBassHit;
  float alpha = max(historyAlpha(0.4, 0.6 + 0.5 * F), 0.3 * uOpacity);
  gl_FragColor = vec4(c, clamp(alpha, 0.0, 1.0));
  #include <colorspace_fragment>
}
`;

export const FloorCymaticMaterial = defineHistoryMaterial('FloorCymaticMaterial', vertexShader, fragmentShader);

declare module '@react-three/fiber' {
  interface ThreeElements {
    floorCymaticMaterial: ThreeElement<typeof FloorCymaticMaterial>;
  }
}
