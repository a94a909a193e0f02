import { DoubleSide, ShaderMaterial, UniformsLib, UniformsUtils } from 'three';
import { createVideoUniforms, VIDEO_SAMPLE_GLSL, type VideoUniforms } from '../../scene/videoSampler';

// The video above the sphere: unlit, through the shared video sampler, fading into the fog.

const vertexShader = /* glsl */ `
#include <fog_pars_vertex>
varying vec2 vUv;
void main() {
  vUv = uv;
  vec4 mvPosition = modelViewMatrix * vec4(position, 1.0);
  gl_Position = projectionMatrix * mvPosition;
  #include <fog_vertex>
}
`;

const fragmentShader = /* glsl */ `
uniform float opacity;
varying vec2 vUv;
#include <fog_pars_fragment>
${VIDEO_SAMPLE_GLSL}
void main() {
  vec4 picture = sampleVideo(vUv);
  gl_FragColor = vec4(picture.rgb, picture.a * opacity);
  #include <colorspace_fragment>
  #include <fog_fragment>
}
`;

export type SphereVideoPlaneMaterial = ShaderMaterial & { uniforms: VideoUniforms & { opacity: { value: number } } };

export function createSphereVideoPlaneMaterial(): SphereVideoPlaneMaterial {
  return new ShaderMaterial({
    uniforms: { ...UniformsUtils.clone(UniformsLib.fog), ...createVideoUniforms(), opacity: { value: 0.8 } },
    vertexShader,
    fragmentShader,
    transparent: true,
    depthWrite: false,
    side: DoubleSide,
    fog: true,
  }) as SphereVideoPlaneMaterial;
}
