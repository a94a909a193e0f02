import { useEffect, useRef, type RefObject } from 'react';
import type { SharedVideoSource } from './sharedVideoSource';
import { VideoSampler } from './videoSampler';

// Every surface of a source shares one sampler, so each picture is uploaded once; the last
// user to let go disposes its textures.
const shared = new Map<SharedVideoSource, { sampler: VideoSampler; users: number }>();

export function acquireVideoSampler(source: SharedVideoSource): VideoSampler {
  let entry = shared.get(source);
  if (!entry) {
    entry = { sampler: new VideoSampler(source), users: 0 };
    shared.set(source, entry);
  }
  entry.users++;
  return entry.sampler;
}

export function releaseVideoSampler(source: SharedVideoSource): void {
  const entry = shared.get(source);
  if (!entry || --entry.users > 0) return;
  shared.delete(source);
  entry.sampler.dispose();
}

/**
 * The shared sampler of `source` while the component shows it (null without a source), in a
 * ref that a useFrame reads: it is cleared before the sampler is released, so a frame never
 * touches a disposed one.
 */
export function useVideoSampler(source: SharedVideoSource | null): RefObject<VideoSampler | null> {
  const ref = useRef<VideoSampler | null>(null);
  useEffect(() => {
    if (!source) return;
    ref.current = acquireVideoSampler(source);
    return () => {
      ref.current = null;
      releaseVideoSampler(source);
    };
  }, [source]);
  return ref;
}
