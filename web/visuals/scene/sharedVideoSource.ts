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

// How close to its end a playing element counts as at the end, and how long it may stand there
// before it is looped without an "ended".
const AT_END_S = 0.05;
const STUCK_AT_END_MS = 500;

/**
 * A looping, muted, inline video element that starts once its first frame is there. It loops
 * by hand, seeking back on "ended": WebKitGTK's own looping of a file served with byte ranges
 * keeps seeking back to the start every half second after the first pass. On a busy machine
 * WebKitGTK can also stop a nanosecond short of the duration and never fire "ended": an element
 * that stands at its end while playing is looped all the same.
 */
export function createVideoElement(url: string, shouldPlay: () => boolean): HTMLVideoElement {
  const video = document.createElement('video');
  video.crossOrigin = 'anonymous';
  video.loop = false;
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
  const loop = () => {
    video.currentTime = 0;
    if (shouldPlay()) void Promise.resolve(video.play()).catch(() => undefined);
  };
  const atEnd = () => Number.isFinite(video.duration) && video.currentTime >= video.duration - AT_END_S;
  let stuckCheck: ReturnType<typeof setTimeout> | undefined;
  video.addEventListener('ended', loop);
  video.addEventListener('timeupdate', () => {
    if (stuckCheck !== undefined || !atEnd()) return;
    stuckCheck = setTimeout(() => {
      stuckCheck = undefined;
      if (!video.paused && !video.seeking && atEnd()) loop();
    }, STUCK_AT_END_MS);
  });
  video.addEventListener('emptied', () => {
    clearTimeout(stuckCheck);
    stuckCheck = undefined;
  });
  video.src = url;
  return video;
}
