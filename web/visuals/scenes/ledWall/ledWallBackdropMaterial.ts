import { Color, type ShaderMaterial } from 'three';
import { randGlsl } from '../../materials/chunks/rand';
import { edgeStepGlsl } from '../../materials/chunks/edgeStep';
import { createBandUniforms, createLedWallSurface, ledWallBandsGlsl, type LedWallBandUniforms } from './ledWallSurface';

// The LED wall itself: a 48 × 27 grid of square pixels lit by the bass, mid and high bands,
// turning to hot colours, expanding squares and finally a full strobe as sensitivity rises.

const fragmentShader = /* glsl */ `
${ledWallBandsGlsl}
uniform vec3 uColor1;
uniform vec3 uColor2;
uniform vec3 uColor3;
uniform float uPixelSize;
uniform float uGap;
uniform float uSensitivity;
uniform float uCymaticVisibility;
varying vec2 vUv;

${randGlsl}
${edgeStepGlsl}

const vec3 HOT_ORANGE = vec3(1.0, 0.4, 0.1);
const vec3 RED = vec3(1.0, 0.1, 0.05);
const vec3 WHITE = vec3(1.0);

void main() {
  if (uSensitivity >= 4.5) {
    vec3 strobe = fract(18.0 * uTime) >= 0.5 ? vec3(3.0) : vec3(1.5, 0.1, 0.05);
    gl_FragColor = vec4(strobe, 1.0);
    #include <colorspace_fragment>
    return;
  }

  vec2 g = vUv * vec2(48.0, 27.0);
  vec2 cell = floor(g);
  vec2 f = fract(g);
  float xn = cell.x / 48.0;
  float yn = cell.y / 27.0;
  float cd = length(vec2(xn - 0.5, yn - 0.5));

  float mask = edgeStep(0.5, 0.5 - 0.5 * uGap - 0.02, max(abs(f.x - 0.5), abs(f.y - 0.5)));

  float sens = clamp(uSensitivity, 0.0, 4.4);
  float k = clamp(sens / 2.5, 0.0, 1.0);

  float A = uBass * (1.0 - 0.5 * yn) * (0.6 + 0.4 * sin(6.0 * cd - 3.0 * uTime))
          + uMid * (0.6 + 0.4 * sin(8.0 * xn + 2.0 * uTime))
          + uHigh * (0.7 * yn + 0.3);
  float brightness = A * (0.2 + k);
  if (rand(cell + vec2(200.0, 150.0)) + 0.4 * A < mix(0.85, 0.25, k)) brightness = 0.0;

  vec3 colour = (uColor1 * uBass + uColor2 * uMid + uColor3 * uHigh) / (uBass + uMid + uHigh + 0.001);
  colour = mix(colour, mix(HOT_ORANGE, RED, uBass), 0.8 * k);

  float range = edgeStep(2.3, 2.7, sens) * (1.0 - step(4.5, uSensitivity));
  float build = edgeStep(2.5, 4.4, sens);
  float wave = fract(3.0 * max(abs(xn - 0.5), abs(yn - 0.5)) - uTime * (1.5 + 6.0 * A + 8.0 * build));
  float edge = 0.15 - 0.1 * build;
  float square = edgeStep(0.0, edge, wave) * edgeStep(0.5, 0.5 - edge, wave) * (0.5 + 0.5 * build);
  vec3 squareColour = mix(RED * 1.3, WHITE * (1.2 + build), square);
  squareColour = mix(squareColour, WHITE * 2.0, edgeStep(0.3, 0.7, uBass) * build);
  colour = mix(colour, squareColour, range);

  vec3 finalColour = colour * brightness * (1.0 + 1.2 * k) * uCymaticVisibility;
  float b = brightness * uCymaticVisibility;
  float alpha = mask * min(b, 1.0);
  alpha = mix(alpha, mask, edgeStep(0.2, 0.7, b));

  gl_FragColor = vec4(finalColour, alpha);
  #include <colorspace_fragment>
}
`;

export interface LedWallBackdropUniforms extends LedWallBandUniforms {
  uColor1: { value: Color };
  uColor2: { value: Color };
  uColor3: { value: Color };
  uPixelSize: { value: number };
  uGap: { value: number };
  uSensitivity: { value: number };
  uCymaticVisibility: { value: number };
}

export type LedWallBackdropMaterial = ShaderMaterial & { uniforms: LedWallBackdropUniforms };

export const BAND_COLOUR_FALLBACKS = ['#ff0066', '#00ffff', '#ffff00'] as const;

export function createLedWallBackdropMaterial(): LedWallBackdropMaterial {
  const uniforms: LedWallBackdropUniforms = {
    ...createBandUniforms(),
    uColor1: { value: new Color(BAND_COLOUR_FALLBACKS[0]) },
    uColor2: { value: new Color(BAND_COLOUR_FALLBACKS[1]) },
    uColor3: { value: new Color(BAND_COLOUR_FALLBACKS[2]) },
    uPixelSize: { value: 1 },
    uGap: { value: 0.15 },
    uSensitivity: { value: 1 },
    uCymaticVisibility: { value: 1 },
  };
  return createLedWallSurface('LedWallBackdropMaterial', uniforms, fragmentShader, false);
}
