import type { ThreeElement } from '@react-three/fiber';
import { blankVideoTexture } from './blankTextures';
import { edgeStepGlsl } from './chunks/edgeStep';
import { VIDEO_SAMPLE_GLSL } from '../scene/videoSampleChunk';
import { defineMaterial } from './defineMaterial';
import { videoPlaneDefaults, videoSamplerGlsl } from './videoSamplerUniforms';

// The video and the webcam wrapped around a breathing sphere, four quarters each showing a
// whole picture, with a glowing rim; with uExplosion the faces fly apart along random
// directions.

const vertexShader = /* glsl */ `
uniform float uTime;
uniform float uAudioData;
uniform float uExplosion;
uniform float uBreath;
varying vec3 vPos;
varying vec3 vNormalLocal;
varying vec2 vUv;
varying float vExplosion;

vec3 hash3(vec3 p) {
  vec3 k = vec3(dot(p, vec3(127.1, 311.7, 74.7)), dot(p, vec3(269.5, 183.3, 246.1)), dot(p, vec3(113.5, 271.9, 124.6)));
  return fract(sin(k) * 43758.5453123) * 2.0 - 1.0;
}

void main() {
  float pulse = 0.05 * sin(1.5 * uTime) * (1.0 + uAudioData);
  float s = 1.0 + 0.3 * (uBreath - 1.0);
  vec3 r = hash3(100.0 * position);
  vec3 e = normalize(mix(normal, r, 0.6));
  float dist = uExplosion * (2.0 + 1.5 * length(r));
  vec3 q = s * position + pulse * normal + dist * e;
  vPos = q;
  vNormalLocal = normal;
  vUv = uv;
  vExplosion = uExplosion;
  gl_Position = projectionMatrix * modelViewMatrix * vec4(q, 1.0);
}
`;

const fragmentShader = /* glsl */ `
uniform float uAudioData;
uniform float uOpacity;
uniform vec3 uColor1;
uniform vec3 uColor2;
uniform sampler2D uWebcamTexture;
uniform float uHasVideo;
uniform float uHasWebcam;
uniform float uVideoOpacity;
uniform float uWebcamOpacity;
uniform float uVideoScale;
uniform float uWebcamScale;
varying vec3 vPos;
varying vec3 vNormalLocal;
varying vec2 vUv;
varying float vExplosion;
${edgeStepGlsl}
${videoSamplerGlsl('uVideoTexture', VIDEO_SAMPLE_GLSL)}

void main() {
  float quarter = floor(4.0 * vUv.x);
  bool videoQuarter = mod(quarter, 2.0) > 0.5;
  vec2 q = vec2(fract(4.0 * vUv.x), vUv.y);
  vec2 vx = clamp((q - 0.5) / max(0.2, uVideoScale) + 0.5, 0.0, 1.0);
  vec2 wx = clamp((q - 0.5) / max(0.2, uWebcamScale) + 0.5, 0.0, 1.0);
  vec3 videoColour = vec3(0.0);
  vec3 webcamColour = vec3(0.0);
  if (videoQuarter) {
    if (uHasVideo > 0.5) videoColour = 1.3 * sampleVideo(vx).rgb;
  } else if (uHasWebcam > 0.5) {
    webcamColour = 1.3 * texture2D(uWebcamTexture, wx).rgb;
  } else if (uHasVideo > 0.5) {
    videoColour = 1.3 * sampleVideo(vx).rgb;
  }

  float edge = edgeStep(0.7, 1.0, 1.0 - abs(dot(normalize(vNormalLocal), normalize(cameraPosition - vPos))));
  vec3 glow = mix(uColor1, uColor2, 0.5) * (1.5 + 0.5 * uAudioData) + 2.0 * vExplosion * uColor2;
  vec3 col = videoColour * uVideoOpacity + webcamColour * uWebcamOpacity + 0.4 * edge * glow;
  col = mix(col, vec3(1.0), 0.3 * vExplosion);
  gl_FragColor = vec4(col, uOpacity);
  #include <colorspace_fragment>
}
`;

export const SphereMaterial = defineMaterial(
  'SphereMaterial',
  {
    uTime: 0,
    uAudioData: 0,
    uOpacity: 0.8,
    uColor1: '#00ffff',
    uColor2: '#ff00ff',
    uVideoTexture: blankVideoTexture,
    ...videoPlaneDefaults,
    uWebcamTexture: blankVideoTexture,
    uHasVideo: 0,
    uHasWebcam: 0,
    uVideoOpacity: 1,
    uWebcamOpacity: 1,
    uVideoScale: 1,
    uWebcamScale: 2,
    uExplosion: 0,
    uBreath: 1,
    uFrequencyScale: 2,
    uComplexity: 1,
  },
  vertexShader,
  fragmentShader,
);

declare module '@react-three/fiber' {
  interface ThreeElements {
    sphereMaterial: ThreeElement<typeof SphereMaterial>;
  }
}
