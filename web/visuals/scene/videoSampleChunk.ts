// The one GLSL function through which every video surface reads the shared video.
// `sampleVideo(uv)` returns linear RGB (like an sRGB texture read) with uv (0,0) at the
// bottom left and coordinates outside 0..1 clamped to the edge. It reads either the RGB
// texture of the canvas or element fallback, or the decoded YUV planes (I420: three
// single-channel textures; NV12: luma plus one two-channel texture), converted with the
// frame's own matrix and range. The TypeScript side is videoSampler.ts.

export const VIDEO_SAMPLE_GLSL = /* glsl */ `
uniform sampler2D uVideoRgb;
uniform sampler2D uVideoY;
uniform sampler2D uVideoU;
uniform sampler2D uVideoV;
uniform int uVideoPlanes;
uniform mat4 uVideoYuvToRgb;
uniform vec4 uVideoLumaFit;
uniform vec4 uVideoChromaFit;

vec3 videoSrgbToLinear(vec3 c) {
  return mix(pow(c * 0.9478672986 + 0.0521327014, vec3(2.4)), c * 0.0773993808, vec3(lessThanEqual(c, vec3(0.04045))));
}

vec4 sampleVideo(vec2 uv) {
  if (uVideoPlanes == 0) return texture2D(uVideoRgb, uv);
  // Plane rows run top down; the fits scale to the visible part of padded rows and keep
  // the filter off the padding at the right and bottom edges.
  vec2 p = vec2(clamp(uv.x, 0.0, 1.0), 1.0 - clamp(uv.y, 0.0, 1.0));
  float y = texture2D(uVideoY, min(p * uVideoLumaFit.xy, uVideoLumaFit.zw)).r;
  vec2 pc = min(p * uVideoChromaFit.xy, uVideoChromaFit.zw);
  vec2 c = uVideoPlanes == 1 ? vec2(texture2D(uVideoU, pc).r, texture2D(uVideoV, pc).r) : texture2D(uVideoU, pc).rg;
  vec3 rgb = clamp((uVideoYuvToRgb * vec4(y, c, 1.0)).rgb, 0.0, 1.0);
  return vec4(videoSrgbToLinear(rgb), 1.0);
}
`;
