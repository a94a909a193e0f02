import { CanvasTexture, DataTexture, NearestFilter, RGBAFormat, SRGBColorSpace, type Texture } from 'three';

// Placeholders a material samples until its scene supplies the real picture or history.
// Each is made once, on first use; material instances get their own texture objects that
// share the placeholder's image.

let blankVideo: CanvasTexture | null = null;
let blankHistory: DataTexture | null = null;

/** One black texel on a canvas: a video, webcam or image surface with nothing to show yet. */
export function blankVideoTexture(): Texture {
  if (!blankVideo) {
    const canvas = document.createElement('canvas');
    canvas.width = 1;
    canvas.height = 1;
    // A page without a 2D context (a test DOM) keeps the canvas as it is: transparent black.
    let ctx: CanvasRenderingContext2D | null = null;
    try {
      ctx = canvas.getContext('2d');
    } catch {
      ctx = null;
    }
    if (ctx) {
      ctx.fillStyle = '#000000';
      ctx.fillRect(0, 0, 1, 1);
    }
    blankVideo = new CanvasTexture(canvas);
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
