import type { ThreeElement } from '@react-three/fiber';
import { blankVideoTexture } from './blankTextures';
import { colourGlsl } from './chunks/colour';
import { edgeStepGlsl } from './chunks/edgeStep';
import { randGlsl } from './chunks/rand';
import { uvVertexShader } from './chunks/uvVertex';
import { VIDEO_SAMPLE_GLSL } from '../scene/videoSampleChunk';
import { defineMaterial } from './defineMaterial';
import { videoPlaneDefaults, videoSamplerGlsl } from './videoSamplerUniforms';

// A video or webcam picture on a plane with a soft rounded frame, and an optional
// holographic grade: tint, colour split, foil, scan lines, flicker, rim, beams, tear
// glitch, outline, grain, bloom and vignette, all scaled by the grade's intensity.

const fragmentShader = /* glsl */ `
uniform float opacity;
uniform float uTime;
uniform float uBass;
uniform float uMid;
uniform float uHigh;
uniform float uHolographic;
uniform float uHolographicIntensity;
varying vec2 vUv;
${randGlsl}
${edgeStepGlsl}
${colourGlsl}
${videoSamplerGlsl('map', VIDEO_SAMPLE_GLSL)}

float lumaAt(vec2 p) { return luma(sampleVideo(p).rgb); }

vec3 holographic(vec3 base, vec2 uv) {
  float t = uTime;
  float I = uHolographicIntensity;
  vec2 dd = uv - 0.5;
  float r = length(dd);
  float a = atan(dd.y, dd.x);
  float L = luma(base);

  vec3 tint = mix(vec3(0.4, 0.8, 1.0), vec3(0.9, 0.3, 0.8), 0.3 * (0.5 + 0.5 * sin(0.5 * t + 3.0 * r)));
  vec3 col = mix(base, base * tint + 0.2 * L * tint, 0.6 * I);

  float s = 0.003 + 0.008 * uBass * I;
  vec2 n = normalize(dd + 0.001);
  col.r = mix(col.r, sampleVideo(uv + s * n).r, 0.7 * I);
  col.b = mix(col.b, sampleVideo(uv - s * n).b, 0.7 * I);

  float phi = 3.0 * a + 6.0 * r - 1.5 * t;
  vec3 foil = vec3(0.5 + 0.5 * sin(phi), 0.5 + 0.5 * sin(phi + 2.094), 0.5 + 0.5 * sin(phi + 4.188));
  float m = 1.0 - 2.0 * abs(L - 0.5);
  col += foil * m * m * edgeStep(0.2, 0.5, r) * 0.25 * I * (1.0 + 0.5 * uMid);

  float s1 = 0.5 + 0.5 * sin(300.0 * uv.y + 15.0 * t);
  float s2 = 0.5 + 0.5 * sin(150.0 * uv.y - 10.5 * t);
  col *= 1.0 - 0.15 * I * s1 * s1 * s1 * s2 * s2;

  float f = rand(vec2(floor(24.0 * t), 0.0));
  f = f * f;
  f = f * f;
  col *= (1.0 - 0.3 * I * f * f) * (1.0 - 0.4 * uBass * I * step(0.95, rand(vec2(floor(8.0 * t), uBass))));

  float rr = 1.8 * r;
  col += hsv2rgb(vec3(0.3 * fract(0.15 * t + 0.5 * a) + 0.5, 0.8, 1.0)) * edgeStep(0.3, 0.8, rr * rr) * I * (0.5 + 0.8 * uBass);

  float b = 8.0 * uv.x + 0.3 * t;
  float beam = pow(abs(sin(3.14159 * b)), 20.0) * edgeStep(0.0, 0.3, uv.y) * edgeStep(1.0, 0.7, uv.y);
  col += mix(vec3(0.3, 0.8, 1.0), vec3(1.0, 0.5, 0.8), 0.5 + 0.5 * sin(t + b)) * beam * 0.15 * I * (0.3 + 0.7 * uHigh);

  if (uBass > 0.6) {
    float g = 2.5 * (uBass - 0.6) * I;
    float y0 = fract(3.0 * t + rand(vec2(floor(10.0 * t), 0.0)));
    float w = edgeStep(y0 - 0.02, y0, uv.y) * edgeStep(y0 + 0.04, y0 + 0.02, uv.y);
    float shift = 0.1 * (rand(vec2(floor(15.0 * t), y0)) - 0.5);
    col = mix(col, tint * sampleVideo(vec2(uv.x + shift * w * g, uv.y)).rgb, 0.8 * w * g);
    col.r = mix(col.r, sampleVideo(vec2(uv.x + 0.02 * g, uv.y)).r, 0.5 * w);
    col.b = mix(col.b, sampleVideo(vec2(uv.x - 0.02 * g, uv.y)).b, 0.5 * w);
  }

  if (I > 0.25) {
    float o = 0.003;
    float tl = lumaAt(uv + vec2(-o, o));
    float tc = lumaAt(uv + vec2(0.0, o));
    float tr = lumaAt(uv + vec2(o, o));
    float ml = lumaAt(uv + vec2(-o, 0.0));
    float mr = lumaAt(uv + vec2(o, 0.0));
    float bl = lumaAt(uv + vec2(-o, -o));
    float bc = lumaAt(uv + vec2(0.0, -o));
    float br = lumaAt(uv + vec2(o, -o));
    float gx = tl + 2.0 * ml + bl - tr - 2.0 * mr - br;
    float gy = tl + 2.0 * tc + tr - bl - 2.0 * bc - br;
    float edge = 1.5 * sqrt(gx * gx + gy * gy);
    col += mix(vec3(0.0, 1.0, 1.0), vec3(1.0, 0.0, 1.0), 0.5 + 0.5 * sin(2.0 * t + a)) * edge * I * (0.4 + 0.6 * uMid);
  }

  col += 0.04 * I * (rand(500.0 * uv + 100.0 * t) - 0.5);
  col += 0.3 * I * edgeStep(0.5, 1.0, L) * col;

  vec3 hsv = rgb2hsv(col);
  hsv.y = min(1.0, hsv.y * (1.0 + 0.3 * I));
  hsv.z = min(1.0, hsv.z * (1.0 + 0.1 * I));
  col = hsv2rgb(hsv);

  float v = 1.2 * r;
  return col * (1.0 - 0.3 * v * v);
}

void main() {
  vec4 picture = sampleVideo(vUv);
  vec3 col = uHolographic > 0.5 ? holographic(picture.rgb, vUv) : picture.rgb;

  vec2 p = 2.0 * vUv - 1.0;
  vec2 k = abs(p) - vec2(0.8) + 0.25;
  float delta = min(max(k.x, k.y), 0.0) + length(max(k, 0.0)) - 0.25;
  float frame = 1.0 - edgeStep(0.0, 0.2, delta);
  gl_FragColor = vec4(col, picture.a * opacity * frame);
  #include <colorspace_fragment>
}
`;

export const VideoOverlayMaterial = defineMaterial(
  'VideoOverlayMaterial',
  {
    map: blankVideoTexture,
    ...videoPlaneDefaults,
    opacity: 1,
    uTime: 0,
    uBass: 0,
    uMid: 0,
    uHigh: 0,
    uHolographic: 0,
    uHolographicIntensity: 0.5,
  },
  uvVertexShader,
  fragmentShader,
);

declare module '@react-three/fiber' {
  interface ThreeElements {
    videoOverlayMaterial: ThreeElement<typeof VideoOverlayMaterial>;
  }
}
