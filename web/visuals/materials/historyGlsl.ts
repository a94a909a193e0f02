/** The spectrum history as the two history materials read it: amplitude 0..1 in red. */
export const historyGlsl = /* glsl */ `
uniform sampler2D uHistoryTexture;
float history(vec2 p) { return texture2D(uHistoryTexture, clamp(p, 0.0, 1.0)).r; }
`;
