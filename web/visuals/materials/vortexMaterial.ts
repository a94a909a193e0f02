import type { ThreeElement } from '@react-three/fiber';
import { blankVideoTexture } from './blankTextures';
import { colourGlsl } from './chunks/colour';
import { edgeStepGlsl } from './chunks/edgeStep';
import { defineMaterial } from './defineMaterial';

// Particles streaming through a horn-shaped tunnel, ring by ring from the camera end to the
// far end; in texture mode each particle shows a window of a picture.

const vertexShader = /* glsl */ `
uniform float uTime;
uniform float uAudioData;
uniform float uFrequencyScale;
uniform float uUseTexture;
attribute float aRingIndex;
varying vec2 vTexCoord;
varying float vDepth;
varying float vAngle;
varying float vEdge;
varying float vIntensity;

void main() {
  float t = uTime;
  float e = 0.0075 * uAudioData;
  float g = mod(aRingIndex + mod(0.02 * t, 1.0), 1.0);
  float z = 5.0 - 35.0 * g;
  float R = (0.4 + 3.5 * pow(g, 0.6)) * uFrequencyScale;
  float phi0 = atan(position.y, position.x);
  vec2 xy = R * vec2(cos(phi0), sin(phi0));
  vTexCoord = vec2((phi0 + 3.14159) / 6.28318, mod(3.0 * g + t * 0.5 * e, 1.0));
  float turn = 0.008 * t + 2.0 * 6.28318 * g;
  float ct = cos(turn);
  float st = sin(turn);
  xy = vec2(xy.x * ct - xy.y * st, xy.x * st + xy.y * ct);
  vAngle = atan(xy.y, xy.x);
  vEdge = smoothstep(0.3, 1.0, length(xy) / (1.5 * R));
  vIntensity = e;
  vDepth = g;
  vec4 mv = modelViewMatrix * vec4(xy, z, 1.0);
  gl_PointSize = mix(200.0, 15.0, g) * (uUseTexture > 0.5 ? 4.0 : 1.0) / (-mv.z);
  gl_Position = projectionMatrix * mv;
}
`;

const fragmentShader = /* glsl */ `
uniform float uTime;
uniform float uBass;
uniform float uMid;
uniform float uHigh;
uniform float uOpacity;
uniform vec3 uColorPrimary;
uniform vec3 uColorSecondary;
uniform vec3 uColorAccent;
uniform sampler2D uTexture;
uniform float uUseTexture;
varying vec2 vTexCoord;
varying float vDepth;
varying float vAngle;
varying float vEdge;
varying float vIntensity;
${edgeStepGlsl}
${colourGlsl}

float pow4(float x) { return x * x * x * x; }

void main() {
  float t = uTime;
  float D = vDepth;
  float I = vIntensity;
  vec2 c = gl_PointCoord - 0.5;
  float d = length(c);
  if (d > 0.5) discard;
  float alpha = 1.0 - edgeStep(0.2, 0.5, d) + 0.5 * exp(-6.0 * d);
  vec3 col;
  if (uUseTexture > 0.5) {
    vec4 T = texture2D(uTexture, vTexCoord + 0.15 * c);
    col = 1.5 * T.rgb;
    col = mix(col, mix(uColorPrimary, uColorAccent, luma(col)), 0.15);
    col *= 1.0 + 0.8 * uBass;
    alpha *= max(T.a, 0.3) * (1.0 - 0.3 * D);
  } else {
    if (D < 0.3) col = mix(2.0 * uColorAccent, 1.5 * uColorSecondary, 3.33 * D);
    else if (D < 0.7) col = mix(1.5 * uColorSecondary, 1.2 * uColorPrimary, 2.5 * (D - 0.3));
    else col = 1.2 * uColorPrimary;
    col = mix(col, 2.0 * uColorSecondary, 0.7 * vEdge);

    col += uColorPrimary * 1.5 * pow(uBass, 1.5);
    col = mix(col, 2.0 * uColorSecondary, 0.5 * uMid);
    float sparkle = 0.5 + 0.5 * sin(10.0 * vAngle + 20.0 * t);
    col += vec3(0.6 * uHigh * pow4(sparkle) * pow4(sparkle));

    float w1 = 0.5 + 0.5 * sin(40.0 * D - 10.0 * t);
    float w2 = 0.5 + 0.5 * sin(25.0 * D + 6.0 * t);
    col += uColorAccent * 0.5 * I * w1 * w1 * w1 + uColorSecondary * 0.4 * uBass * pow4(w2);

    col += vec3(0.5 * step(0.65, uHigh) * step(0.5, fract(18.0 * t)));
    col += uColorAccent * 0.6 * step(0.6, uBass) * uBass * uBass;

    float k = exp(-5.0 * d);
    col += uColorAccent * 0.6 * k * (0.5 + I) + vec3(1.5 * k * uBass);

    alpha = alpha * (1.0 - 0.5 * D) + 0.3 * (1.0 - edgeStep(0.0, 0.3, D));

    float f = 1.0 - exp(-2.0 * D * (0.3 + 0.5 * uBass));
    col = mix(col, 0.3 * mix(uColorPrimary, uColorSecondary, 0.5), 0.4 * f);

    float ray = 0.5 + 0.5 * sin(6.0 * vAngle + 0.5 * t);
    col += uColorAccent * 0.4 * D * pow4(ray) * (0.3 + 0.5 * uBass);
    col += uColorPrimary * edgeStep(0.6, 1.0, D) * (0.2 + 0.3 * uBass);
  }
  alpha = clamp(alpha * (0.5 + 0.5 * I) * uOpacity, 0.0, 1.0);
  gl_FragColor = vec4(col, alpha);
  #include <colorspace_fragment>
}
`;

export const VortexMaterial = defineMaterial(
  'VortexMaterial',
  {
    uTime: 0,
    uAudioData: 0,
    uBass: 0,
    uMid: 0,
    uHigh: 0,
    uFrequencyScale: 2,
    uOpacity: 1,
    uColorPrimary: '#00ffff',
    uColorSecondary: '#ff00ff',
    uColorAccent: '#ffffff',
    uTexture: blankVideoTexture,
    uUseTexture: 0,
  },
  vertexShader,
  fragmentShader,
);

declare module '@react-three/fiber' {
  interface ThreeElements {
    vortexMaterial: ThreeElement<typeof VortexMaterial>;
  }
}
