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

// A playing element within NEAR_END_S of its end is looked at every CHECK_MS (its "timeupdate"
// may stop there); within AT_END_S it counts as at the end, and after STUCK_AT_END_MS there
// without an "ended" it is looped.
const NEAR_END_S = 0.5;
const AT_END_S = 0.05;
const CHECK_MS = 250;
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
  const within = (s: number) => Number.isFinite(video.duration) && video.currentTime >= video.duration - s;
  let stuckCheck: ReturnType<typeof setTimeout> | undefined;
  let standing = 0;
  const check = () => {
    stuckCheck = undefined;
    if (video.paused || video.seeking || !within(NEAR_END_S)) {
      standing = 0;
      return;
    }
    standing = within(AT_END_S) ? standing + CHECK_MS : 0;
    if (standing >= STUCK_AT_END_MS) {
      standing = 0;
      loop();
      return;
    }
    stuckCheck = setTimeout(check, CHECK_MS);
  };
  video.addEventListener('ended', loop);
  video.addEventListener('timeupdate', () => {
    if (stuckCheck === undefined && within(NEAR_END_S)) stuckCheck = setTimeout(check, CHECK_MS);
  });
  video.addEventListener('emptied', () => {
    clearTimeout(stuckCheck);
    stuckCheck = undefined;
    standing = 0;
  });
  video.src = url;
  return video;
}
