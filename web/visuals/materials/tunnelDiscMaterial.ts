import type { ThreeElement } from '@react-three/fiber';
import { edgeStepGlsl } from './chunks/edgeStep';
import { defineMaterial } from './defineMaterial';
import { videoWithWebcamDefaults, videoWithWebcamGlsl } from './videoWithWebcam';

// The video disc beyond the tunnel's far end: bulged toward the viewer, wobbling with the
// energy, the picture seen through a concave fisheye that deepens with the energy, the
// webcam blended over it and a glowing edge.

const vertexShader = /* glsl */ `
uniform float uTime;
uniform float uEnergy;
uniform float uBulge;
uniform float uKickPulse;
varying vec2 vUv;
varying vec3 vNormal;

void main() {
  vUv = uv;
  float shape = pow(max(0.0, normal.z), 1.5);
  float wobble = sin(3.0 * uTime + 5.0 * position.x) * cos(2.5 * uTime + 4.0 * position.y) * 0.03 * uEnergy;
  float displacement = shape * (0.4 * uBulge + 0.3 * uKickPulse + wobble);
  vec3 p = position + vec3(0.0, 0.0, displacement) + 0.3 * displacement * normal;
  vNormal = normalize(normalMatrix * normal);
  gl_Position = projectionMatrix * modelViewMatrix * vec4(p, 1.0);
}
`;

const fragmentShader = /* glsl */ `
uniform float uEnergy;
uniform vec3 uGlowColor;
uniform float uVideoAspect;
varying vec2 vUv;
varying vec3 vNormal;
${edgeStepGlsl}
${videoWithWebcamGlsl}

void main() {
  vec2 c = vUv - 0.5;
  float r = length(c);
  if (r > 0.5) discard;
  float power = max(0.6, 1.0 - 0.3 * uEnergy);
  vec2 s = r > 0.001 ? c * (pow(2.0 * r, power) * 0.5) / r : c;
  if (uVideoAspect > 1.0) s.y *= uVideoAspect;
  else s.x /= uVideoAspect;
  s += 0.5;
  // No clamping at the picture's edge: outside it the disc is see-through.
  if (s.x < 0.0 || s.x > 1.0 || s.y < 0.0 || s.y > 1.0) discard;
  vec4 picture = videoWithWebcam(s);
  vec3 colour = picture.rgb;
  float alpha = picture.a;
  colour = colour * (1.0 - 0.15 * 2.0 * r) + uGlowColor * 0.3 * smoothstep(0.7, 1.0, 2.0 * r);
  gl_FragColor = vec4(colour, alpha * edgeStep(0.5, 0.45, r));
  #include <colorspace_fragment>
}
`;

export const TunnelDiscMaterial = defineMaterial(
  'TunnelDiscMaterial',
  {
    ...videoWithWebcamDefaults,
    uTime: 0,
    uEnergy: 0,
    uGlowColor: '#bc00ff',
    uVideoAspect: 16 / 9,
    uBulge: 1,
    uKickPulse: 0,
  },
  vertexShader,
  fragmentShader,
);

declare module '@react-three/fiber' {
  interface ThreeElements {
    tunnelDiscMaterial: ThreeElement<typeof TunnelDiscMaterial>;
  }
}
