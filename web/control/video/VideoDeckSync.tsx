import { useFrame } from '@react-three/fiber';
import type { SyncableVideo } from './videoCdjSync';
import type { VideoCdjSync } from './useVideoCdjSync';

/** Runs the video-to-deck sync once per frame while the shared video plays with sync on. */
export function VideoDeckSync({ video, sync, active }: { video: SyncableVideo | null; sync: VideoCdjSync; active: boolean }) {
  useFrame(() => {
    if (active && video) sync.syncVideo(video);
  });
  return null;
}
