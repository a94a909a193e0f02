import { CanvasTexture, LinearFilter, SRGBColorSpace, VideoTexture, type Texture } from 'three';
import { isPlayerCanvas, type SharedVideoSource } from './sharedVideoSource';

/**
 * A texture of the shared video source. A video element's texture refreshes itself with
 * every new frame; a player canvas's texture must be marked for upload by its scene each
 * frame. The caller owns the texture and disposes it.
 */
export function createVideoTexture(source: SharedVideoSource): Texture {
  const texture = isPlayerCanvas(source) ? new CanvasTexture(source) : new VideoTexture(source);
  texture.colorSpace = SRGBColorSpace;
  texture.minFilter = LinearFilter;
  texture.magFilter = LinearFilter;
  texture.generateMipmaps = false;
  return texture;
}
