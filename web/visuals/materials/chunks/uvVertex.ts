/** A whole vertex stage for flat surfaces: places the vertex and hands its uv on as `vUv`. */
export const uvVertexShader = /* glsl */ `
varying vec2 vUv;
void main() {
  vUv = uv;
  gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0);
}
`;
