import type { VisualizerParams } from '../../visuals/visualizerParams';

// How the settings change when a video is chosen or its deck link changes. The application
// and the show-control test stage share these, so both behave alike.

type VideoSettings = Pick<VisualizerParams, 'videoUrl' | 'videoSyncEnabled' | 'videoPaused'>;

/** A video chosen for a new master track plays, following the deck. */
export function withSyncedVideo<P extends VideoSettings>(p: P, videoUrl: string): P {
  return { ...p, videoUrl, videoSyncEnabled: true, videoPaused: false };
}

/**
 * A video the user chose (panel, keys, MIDI) plays at its own pace, even after the deck
 * transport stopped the one before. The empty choice only clears the address.
 */
export function withChosenVideo<P extends VideoSettings>(p: P, videoUrl: string | null): P {
  return { ...p, videoUrl, videoSyncEnabled: false, videoPaused: videoUrl ? false : p.videoPaused };
}

/** With no deck to follow the video keeps playing (or stays stopped) at its own pace. */
export function withVideoRunningFree<P extends VideoSettings>(p: P): P {
  return p.videoSyncEnabled ? { ...p, videoSyncEnabled: false } : p;
}
