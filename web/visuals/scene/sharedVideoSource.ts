import { loopVideoByHand } from '../video/loopVideoByHand';
import type { PlayerCanvas } from '../video/webCodecsPlayer';

// The one video source of the scene: a WebCodecs player's canvas or a plain video element.
export type SharedVideoSource = HTMLVideoElement | PlayerCanvas;

export function isPlayerCanvas(source: SharedVideoSource): source is PlayerCanvas {
  return (source as PlayerCanvas).__webcodecs !== undefined;
}

export function playSource(source: SharedVideoSource): void {
  if (isPlayerCanvas(source)) source.__webcodecs?.play();
  else void Promise.resolve(source.play()).catch(() => undefined);
}

export function pauseSource(source: SharedVideoSource): void {
  if (isPlayerCanvas(source)) source.__webcodecs?.pause();
  else source.pause();
}

export function destroySource(source: SharedVideoSource): void {
  if (isPlayerCanvas(source)) {
    source.__webcodecs?.destroy();
    return;
  }
  source.pause();
  source.removeAttribute('src');
  source.load();
}

/**
 * A muted, inline video element that loops by hand (see loopVideoByHand) and starts once its
 * first frame is there.
 */
export function createVideoElement(url: string, shouldPlay: () => boolean): HTMLVideoElement {
  const video = document.createElement('video');
  video.crossOrigin = 'anonymous';
  video.muted = true;
  video.playsInline = true;
  video.preload = 'auto';
  video.disablePictureInPicture = true;
  video.disableRemotePlayback = true;
  video.addEventListener(
    'loadeddata',
    () => {
      if (shouldPlay()) void Promise.resolve(video.play()).catch(() => undefined);
    },
    { once: true },
  );
  // The element lives as long as the source: removing the source ends the watch.
  loopVideoByHand(video, shouldPlay);
  video.src = url;
  return video;
}
