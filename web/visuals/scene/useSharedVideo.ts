import { useEffect, useRef, useState } from 'react';
import { createVideoElement, destroySource, pauseSource, playSource, type SharedVideoSource } from './sharedVideoSource';

type PlayerModule = typeof import('../video/webCodecsPlayer');

const loadPlayerModule = (): Promise<PlayerModule> => import('../video/webCodecsPlayer');

/**
 * The scene's shared video source for `videoUrl`: a WebCodecs player when the page can
 * decode the file, otherwise (or when decoding fails later) a looping muted video element.
 */
export function useSharedVideo(
  videoUrl: string | null,
  videoPaused: boolean,
  resetSync: () => void = () => undefined,
  loadPlayer: () => Promise<PlayerModule> = loadPlayerModule,
): SharedVideoSource | null {
  const [shared, setShared] = useState<SharedVideoSource | null>(null);
  const paused = useRef(videoPaused);
  paused.current = videoPaused;
  const resetSyncRef = useRef(resetSync);
  resetSyncRef.current = resetSync;
  const loader = useRef(loadPlayer);

  useEffect(() => {
    setShared(null);
    if (!videoUrl) return;
    let superseded = false;
    // A newer address must not wait behind this one's download and demuxing.
    const load = new AbortController();
    let current: SharedVideoSource | null = null;

    const adopt = (source: SharedVideoSource) => {
      current = source;
      setShared(source);
      resetSyncRef.current();
    };
    const useElement = () => {
      if (superseded) return;
      adopt(createVideoElement(videoUrl, () => !paused.current));
    };

    void (async () => {
      try {
        const mod = await loader.current();
        if (superseded) return;
        if (!mod.isWebCodecsSupported()) return useElement();
        const player = await mod.createWebCodecsPlayer(videoUrl, undefined, {
          onFailure: () => {
            if (superseded || current !== player.canvas) return;
            player.destroy();
            useElement();
          },
          signal: load.signal,
        });
        if (superseded) {
          player.destroy();
          return;
        }
        if (!paused.current) player.play();
        adopt(player.canvas);
      } catch {
        useElement();
      }
    })();

    return () => {
      superseded = true;
      load.abort();
      if (current) destroySource(current);
      current = null;
    };
  }, [videoUrl]);

  useEffect(() => {
    if (!shared) return;
    if (videoPaused) pauseSource(shared);
    else playSource(shared);
  }, [shared, videoPaused]);

  return shared;
}
