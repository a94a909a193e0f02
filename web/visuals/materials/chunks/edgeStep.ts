/**
 * edgeStep(a, b, x): smoothstep that is defined for both edge orders. GLSL leaves smoothstep
 * undefined when the first edge is not below the second; the materials use falling edges
 * (first edge above the second: 1 at or below b, 0 at or above a), so they call this.
 */
export const edgeStepGlsl = /* glsl */ `
float edgeStep(float a, float b, float x) {
  float t = clamp((x - a) / (b - a), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}
`;
