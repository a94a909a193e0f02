import { Color, type ShaderMaterial } from 'three';
import { createVideoUniforms, VIDEO_SAMPLE_GLSL, type VideoUniforms } from '../../scene/videoSampler';
import { colourGlsl } from '../../materials/chunks/colour';
import { edgeStepGlsl } from '../../materials/chunks/edgeStep';
import { randGlsl } from '../../materials/chunks/rand';
import { createBandUniforms, createLedWallSurface, ledWallBandsGlsl, type LedWallBandUniforms } from './ledWallSurface';

// The LED wall's video screen: the video with an optional holographic treatment and a soft,
// round-cornered edge.

const fragmentShader = /* glsl */ `
${VIDEO_SAMPLE_GLSL}
${ledWallBandsGlsl}
uniform float uOpacity;
uniform float uVideoAspect;
uniform vec3 uGlowColor;
uniform float uEdgeSoftness;
uniform float uHolographic;
uniform float uHolographicIntensity;
uniform float uRotation;
varying vec2 vUv;

${randGlsl}
${edgeStepGlsl}
${colourGlsl}

// The screen repeats the video sideways when rotated, as a repeating texture would.
vec4 wallVideo(vec2 uv) { return sampleVideo(vec2(fract(uv.x), uv.y)); }

void main() {
  float cr = cos(uRotation);
  float sr = sin(uRotation);
  vec2 uv = mat2(cr, sr, -sr, cr) * (vUv - 0.5) + 0.5;
  vec4 video = wallVideo(uv);
  vec3 colour = video.rgb;

  if (uHolographic > 0.5) {
    float k = uHolographicIntensity;
    vec2 d = uv - 0.5;
    float r = length(d);
    float theta = atan(d.y, d.x);
    float Y = dot(video.rgb, vec3(0.299, 0.587, 0.114));

    vec3 tint = mix(vec3(0.4, 0.8, 1.0), vec3(0.9, 0.3, 0.8), 0.3 * (0.5 + 0.5 * sin(0.5 * uTime + 3.0 * r)));
    colour = mix(colour, colour * tint + tint * Y * 0.2, 0.6 * k);

    float a = 0.003 + uBass * 0.008 * k;
    vec2 dir = normalize(d + 0.001);
    float red = wallVideo(uv + dir * a).r;
    float blue = wallVideo(uv - dir * a).b;
    colour.r = mix(colour.r, red, 0.7 * k);
    colour.b = mix(colour.b, blue, 0.7 * k);

    float phi = 3.0 * theta + 6.0 * r - 1.5 * uTime;
    vec3 foil = vec3(0.5 + 0.5 * sin(phi), 0.5 + 0.5 * sin(phi + 2.094), 0.5 + 0.5 * sin(phi + 4.188));
    float m = 1.0 - 2.0 * abs(Y - 0.5);
    float mask = m * m * edgeStep(0.2, 0.5, r);
    colour += foil * mask * k * 0.25 * (1.0 + 0.5 * uMid);

    float s1 = 0.5 + 0.5 * sin(300.0 * uv.y + 15.0 * uTime);
    float s2 = 0.5 + 0.5 * sin(150.0 * uv.y - 10.5 * uTime);
    colour *= 1.0 - 0.15 * k * s1 * s1 * s1 * s2 * s2;

    colour *= (1.0 - pow(rand(vec2(floor(24.0 * uTime), 0.0)), 8.0) * 0.3 * k)
            * (1.0 - step(0.95, rand(vec2(floor(8.0 * uTime), uBass))) * 0.4 * uBass * k);

    float rr = 1.8 * r;
    colour += hsv2rgb(vec3(0.3 * fract(0.15 * uTime + 0.5 * theta) + 0.5, 0.8, 1.0))
            * edgeStep(0.3, 0.8, rr * rr) * k * (0.5 + 0.8 * uBass);

    colour += (rand(500.0 * uv + 100.0 * uTime) - 0.5) * 0.04 * k;
    colour += colour * edgeStep(0.5, 1.0, Y) * 0.3 * k;

    vec3 hsv = rgb2hsv(max(colour, 0.0));
    hsv.y = min(1.0, hsv.y * (1.0 + 0.3 * k));
    hsv.z = min(1.0, hsv.z * (1.0 + 0.1 * k));
    colour = hsv2rgb(hsv);

    float v = 1.2 * r;
    colour *= 1.0 - v * v * 0.3;
  }

  float alpha = video.a * uOpacity;

  if (uEdgeSoftness > 0.001) {
    vec2 p = vUv - 0.5;
    float c = 0.25 * uEdgeSoftness;
    float w = 0.2 * uEdgeSoftness;
    vec2 q = abs(p) - vec2(0.5) + c;
    float D = min(max(q.x, q.y), 0.0) + length(max(q, 0.0)) - c;
    alpha *= 1.0 - edgeStep(-w, 0.0, D);
  }

  gl_FragColor = vec4(colour, alpha);
  #include <colorspace_fragment>
}
`;

export interface LedWallVideoUniforms extends VideoUniforms, LedWallBandUniforms {
  uOpacity: { value: number };
  uVideoAspect: { value: number };
  uGlowColor: { value: Color };
  uEdgeSoftness: { value: number };
  uHolographic: { value: number };
  uHolographicIntensity: { value: number };
  uRotation: { value: number };
}

export type LedWallVideoMaterial = ShaderMaterial & { uniforms: LedWallVideoUniforms };

export function createLedWallVideoMaterial(accent: string): LedWallVideoMaterial {
  const uniforms: LedWallVideoUniforms = {
    ...createVideoUniforms(),
    ...createBandUniforms(),
    uOpacity: { value: 1 },
    uVideoAspect: { value: 16 / 9 },
    uGlowColor: { value: new Color(accent) },
    uEdgeSoftness: { value: 0 },
    uHolographic: { value: 0 },
    uHolographicIntensity: { value: 0.5 },
    uRotation: { value: 0 },
  };
  return createLedWallSurface('LedWallVideoMaterial', uniforms, fragmentShader, true);
}
