import { useEffect, type MutableRefObject } from 'react';
import { isNativeHost, isWindowFullscreen, onWindowResize } from '../host/host';
import { nudgePausedVideos } from './nudgePausedVideos';
import { fullscreenElement } from './toggleFullscreen';

export const RESIZE_SETTLE_MS = 100;

/**
 * Keeps `isFullscreen` and the panel's visibility in step with the page's fullscreen state
 * and, inside the application, with the window's size.
 */
export function useFullscreenSync(
  setIsFullscreen: (value: boolean) => void,
  setUiVisible: (value: boolean) => void,
  videoPausedRef: MutableRefObject<boolean>,
): void {
  useEffect(() => {
    const videoPaused = () => videoPausedRef.current;
    // A new nudge restarts the settling schedule; keeping every earlier one would grow with
    // each resize event for as long as the window lives.
    let cancelNudge: (() => void) | null = null;
    const nudge = () => {
      cancelNudge?.();
      cancelNudge = nudgePausedVideos(videoPaused);
    };

    const onFullscreenChange = () => {
      const full = fullscreenElement() !== null;
      setIsFullscreen(full);
      setUiVisible(!full);
      nudge();
    };
    document.addEventListener('fullscreenchange', onFullscreenChange);
    document.addEventListener('webkitfullscreenchange', onFullscreenChange);

    let live = true;
    let unlisten: (() => void) | null = null;
    let settleTimer: ReturnType<typeof setTimeout> | null = null;
    if (isNativeHost()) {
      onWindowResize(() => {
        nudge();
        if (settleTimer) clearTimeout(settleTimer);
        settleTimer = setTimeout(() => {
          settleTimer = null;
          isWindowFullscreen().then(
            (full) => {
              if (!live) return;
              setIsFullscreen(full);
              setUiVisible(!full);
            },
            () => {},
          );
        }, RESIZE_SETTLE_MS);
      }).then(
        (stop) => {
          if (live) unlisten = stop;
          else stop();
        },
        () => {},
      );
    }

    return () => {
      live = false;
      document.removeEventListener('fullscreenchange', onFullscreenChange);
      document.removeEventListener('webkitfullscreenchange', onFullscreenChange);
      unlisten?.();
      if (settleTimer) clearTimeout(settleTimer);
      cancelNudge?.();
    };
  }, [setIsFullscreen, setUiVisible, videoPausedRef]);
}
