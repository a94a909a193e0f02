// The two spectrum-history surfaces (floor and wall): the history as they read it, what their
// vertex stage hands to the fragment stage, and the opacity step both share.

const historyVaryings = /* glsl */ `
varying float vHeight;
varying float vAmp;
varying float vFreq;
varying float vAge;
`;

/**
 * Vertex stage: `history(p)` reads the amplitude 0..1 (red) at frequency/age `p`;
 * `placeOnHistory(E, a, f, tau)` hands on height, amplitude, frequency and age and raises the
 * vertex by E toward the camera.
 */
export const historyVertexGlsl = /* glsl */ `
uniform float uFrequencyScale;
uniform sampler2D uHistoryTexture;
${historyVaryings}
float history(vec2 p) { return texture2D(uHistoryTexture, clamp(p, 0.0, 1.0)).r; }

void placeOnHistory(float E, float a, float f, float tau) {
  vHeight = E;
  vAmp = a;
  vFreq = f;
  vAge = tau;
  gl_Position = projectionMatrix * modelViewMatrix * vec4(position + vec3(0.0, 0.0, E), 1.0);
}
`;

/**
 * Fragment stage: the palette and opacity uniforms, and `historyAlpha(ageFade, body)`: the
 * opacity, fading with age by `ageFade`, times the surface's own `body`.
 */
export const historyFragmentGlsl = /* glsl */ `
uniform float uTime;
uniform float uOpacity;
uniform vec3 uColorPrimary;
uniform vec3 uColorSecondary;
uniform vec3 uColorAccent;
${historyVaryings}
float historyAlpha(float ageFade, float body) { return uOpacity * (1.0 - ageFade * vAge) * body; }
`;
