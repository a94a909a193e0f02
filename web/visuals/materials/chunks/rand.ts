/** rand(v): the classic one-line hash of a 2D point to 0..1. */
export const randGlsl = /* glsl */ `
float rand(vec2 v) { return fract(sin(dot(v, vec2(12.9898, 78.233))) * 43758.5453123); }
`;
