import { DataTexture, RGBAFormat, SRGBColorSpace } from 'three';

/** One opaque black texel: what a video surface samples while there is no video. */
export const blackVideoTexture = new DataTexture(new Uint8Array([0, 0, 0, 255]), 1, 1, RGBAFormat);
blackVideoTexture.colorSpace = SRGBColorSpace;
blackVideoTexture.needsUpdate = true;
