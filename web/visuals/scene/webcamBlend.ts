import type { Texture } from 'three';
import type { VisualizerParams } from '../visualizerParams';

/** The uniforms through which a video surface blends the sphere's webcam into its picture. */
export interface WebcamBlendUniforms {
  uWebcamTexture: Texture;
  uHasWebcam: number;
  uWebcamOpacity: number;
}

/** Blends `webcam` in at the webcam layer's visibility (not at all while the layer is off); without one, nothing. */
export function bindWebcamBlend(m: WebcamBlendUniforms, webcam: Texture | null, p: VisualizerParams): void {
  if (webcam) {
    m.uWebcamTexture = webcam;
    m.uHasWebcam = 1;
    m.uWebcamOpacity = p.webcamEnabled ? p.webcamVisibility : 0;
  } else {
    m.uHasWebcam = 0;
  }
}
