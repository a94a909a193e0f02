import type { ThreeElement } from '@react-three/fiber';
import { edgeStepGlsl } from './chunks/edgeStep';
import { defineMaterial } from './defineMaterial';

// The inside wall of the tunnel: streams of 0 and 1 glyphs racing around it, stripes, sparks,
// kick and tempo glows and shockwave rings, all from a handful of uniforms. Red on black
// whatever the palette.

const vertexShader = /* glsl */ `
varying vec2 vUv;
varying float vZ;

void main() {
  vUv = uv;
  vZ = position.z;
  gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0);
}
`;

const fragmentShader = /* glsl */ `
uniform float uTime;
uniform float uBass;
uniform float uMid;
uniform float uHigh;
uniform float uEnergy;
uniform float uScrollPos;
uniform float uKickPulse;
uniform float uOpacity;
uniform float uShockwave;
uniform float uShockwaveIntensity;
uniform float uBpmPulse;
varying vec2 vUv;
varying float vZ;
${edgeStepGlsl}

float tunnelHash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }

float glyphZero(vec2 p) {
  float ring = abs(length(p * vec2(1.2, 0.8)) - 0.28);
  return edgeStep(0.38, 0.32, ring) + 0.3 * edgeStep(0.5, 0.2, ring);
}

float glyphOne(vec2 p) {
  float stroke = edgeStep(0.1, 0.06, abs(p.x)) * edgeStep(0.5, 0.4, abs(p.y));
  float top = edgeStep(0.08, 0.04, abs(p.y - 0.35)) * edgeStep(0.2, 0.1, abs(p.x + 0.08)) * step(0.2, p.y);
  float base = edgeStep(0.08, 0.04, abs(p.y + 0.38)) * edgeStep(0.25, 0.15, abs(p.x));
  return max(stroke, max(0.9 * top, 0.9 * base)) + 0.2 * edgeStep(0.3, 0.0, abs(p.x)) * edgeStep(0.6, 0.3, abs(p.y));
}

void main() {
  float x = vUv.x;
  float y = vUv.y;
  float d = clamp(-vZ / 100.0, 0.0, 1.0);
  float e = (uBass + uMid + uHigh) * 0.15;
  float b = 0.3 * uBass;
  float m = 0.3 * uMid;
  float h = 0.3 * uHigh;
  vec3 darkRed = vec3(0.08, 0.0, 0.0);
  vec3 red = vec3(0.9, 0.1, 0.05);
  vec3 bright = vec3(1.0, 0.3, 0.2);
  float q = 1.0 / (1.0 + 1.2 * d);

  float swirl = 2.5 * y + uTime * (0.15 + 0.3 * e);
  float xs = x + 0.08 * sin(swirl);
  float scroll = uTime * (2.0 + 3.0 * e) + 0.5 * uScrollPos;
  vec2 grid = vec2(20.0 * xs, 60.0 * y - scroll);
  vec2 cell = floor(grid);
  vec2 f = fract(grid);
  float cx = mod(cell.x, 20.0);
  vec2 id = vec2(cx, cell.y);

  float g = smoothstep(0.0, 0.1, f.x) * edgeStep(1.0, 0.9, f.x) * smoothstep(0.0, 0.05, f.y) * edgeStep(1.0, 0.95, f.y);
  float one = step(0.5, tunnelHash(id + 0.1 * floor(2.0 * uTime + 10.0 * tunnelHash(id))));
  vec2 p = (f - 0.5) * vec2(2.2, 1.4);
  float glyph = one > 0.5 ? glyphOne(p) : glyphZero(p);
  float mask = glyph * g * q;

  float seed = tunnelHash(vec2(cx, 0.0));
  float T = uTime * (0.3 + 0.8 * seed) + 2.0 * tunnelHash(vec2(cx, 3.0));
  float head = fract(0.15 * T);
  float row = mod(0.03 * cell.y + 0.2 * T, 1.0);
  float dl = abs(row - head);
  dl = min(dl, 1.0 - dl);
  float leading = edgeStep(0.03, 0.0, dl);
  float trail = pow(edgeStep(0.25 + 0.15 * seed, 0.0, dl), 1.5);
  float flicker = 0.7 + 0.3 * sin(15.0 * uTime + 50.0 * seed + 3.0 * cell.y);
  float k = 0.5 + 0.5 * seed;
  mask *= max(2.5 * leading, trail * flicker) * k;

  float w = smoothstep(0.6, 0.9, sqrt(2.0 * abs(fract(30.0 * y - uTime * (2.0 + 3.0 * e)) - 0.5))) * q * 0.15;

  vec3 c = darkRed;
  c += red * mask * k * (0.5 + 0.8 * leading);
  c += bright * 0.5 * mask * k * leading * 1.5;
  c += red * w * 0.8;
  c += bright * mask * b * 1.5;
  c += red * w * m * 3.0;
  c += bright * q * 0.2 * h * pow(0.5 + 0.5 * sin(200.0 * y + 5.0 * uTime), 8.0);

  c += bright * (1.0 - d) * uKickPulse;
  c += bright * mask * uKickPulse;

  c += red * uBpmPulse * (1.0 - d) * 0.4;
  c += bright * pow(2.0 * abs(fract(8.0 * y - 2.0 * uBpmPulse) - 0.5), 4.0) * uBpmPulse * 0.6 * q;
  c += bright * mask * leading * uBpmPulse * 0.8;

  c += bright * pow(d, 1.5) * 0.4;
  c += red * pow(1.0 - d, 3.0) * 0.08;

  c += bright * 3.0 * edgeStep(0.08, 0.02, abs(d - uShockwave)) * uShockwaveIntensity;
  c += red * 2.0 * 0.5 * edgeStep(0.06, 0.02, abs(d - uShockwave + 0.15)) * uShockwaveIntensity;

  vec2 sp = vec2(8.0 * x + 0.2 * uTime, 15.0 * y - 3.0 * uTime);
  float sid = tunnelHash(floor(sp));
  float spark = edgeStep(0.15, 0.0, length(fract(sp) - 0.5)) * step(0.85, sid) * (0.5 + 0.5 * sin(10.0 * uTime + 20.0 * sid));
  c += bright * spark * q * 1.5;

  float trigger = step(0.97, tunnelHash(vec2(floor(4.0 * uTime), 0.0))) * e;
  float band = step(0.8, tunnelHash(vec2(floor(30.0 * y), floor(10.0 * uTime))));
  float j = (tunnelHash(vec2(y, uTime)) - 0.5) * 0.3 * trigger * band;
  c.r += 2.0 * j;
  c.g -= 0.5 * j;

  float a = (1.0 - d) * 0.02 * (1.0 + 2.0 * uKickPulse);
  float edge = 2.0 * abs(x - 0.5);
  c.r *= 1.0 + a * edge;
  c.b *= 1.0 - 0.5 * a * edge;

  c += red * pow(abs(sin(64.0 * x + 2.0 * uTime)), 32.0) * e * d * 0.5;

  c = mix(c, vec3(0.0), 0.5 * smoothstep(0.7, 1.0, d));
  c *= 1.0 - 0.3 * edge;

  // The reds are the colours as shown: taken to linear light here, they come out unchanged
  // on screen and the same through the post chain.
  gl_FragColor = sRGBTransferEOTF(vec4(c, uOpacity));
  #include <colorspace_fragment>
}
`;

export const TunnelTubeMaterial = defineMaterial(
  'TunnelTubeMaterial',
  {
    uTime: 0,
    uBass: 0,
    uMid: 0,
    uHigh: 0,
    uEnergy: 0,
    uScrollPos: 0,
    uKickPulse: 0,
    uOpacity: 1,
    uShockwave: 0,
    uShockwaveIntensity: 0,
    uBpmPulse: 0,
    // Set from the palette by the scene; the tube's own colours do not use them.
    uColorPrimary: '#00ffff',
    uColorSecondary: '#ff00ff',
    uColorAccent: '#bc00ff',
  },
  vertexShader,
  fragmentShader,
);

declare module '@react-three/fiber' {
  interface ThreeElements {
    tunnelTubeMaterial: ThreeElement<typeof TunnelTubeMaterial>;
  }
}
