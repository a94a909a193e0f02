import { DataTexture, NearestFilter, RGBAFormat, SRGBColorSpace, type Texture } from 'three';

// Placeholders a material samples until its scene supplies the real picture or history.
// Each is made once, on first use; material instances get their own texture objects that
// share the placeholder's image.

let blankVideo: DataTexture | null = null;
let blankHistory: DataTexture | null = null;

/**
 * One opaque black texel: a video, webcam or image surface with nothing to show yet, and what
 * the video sampler binds while there is no video.
 */
export function blankVideoTexture(): Texture {
  if (!blankVideo) {
    blankVideo = new DataTexture(new Uint8Array([0, 0, 0, 255]), 1, 1, RGBAFormat);
    blankVideo.colorSpace = SRGBColorSpace;
    blankVideo.needsUpdate = true;
  }
  return blankVideo;
}

export const HISTORY_COLUMNS = 64;
export const HISTORY_ROWS = 32;

/** A spectrum history with nothing in it: amplitude 0 everywhere. */
export function blankHistoryTexture(): Texture {
  if (!blankHistory) {
    blankHistory = new DataTexture(new Uint8Array(HISTORY_COLUMNS * HISTORY_ROWS * 4), HISTORY_COLUMNS, HISTORY_ROWS, RGBAFormat);
    blankHistory.magFilter = NearestFilter;
    blankHistory.minFilter = NearestFilter;
    blankHistory.needsUpdate = true;
  }
  return blankHistory;
}
