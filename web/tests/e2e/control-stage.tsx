// Test stage for the show-control end-to-end tests: the scene root as the application mounts
// it, inside the deck provider, with the video choice and transport of the application and a
// plain video chooser standing in for the control panel's. Query parameters override settings
// as on the visuals stage.
import { useMemo, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { DeckStatusProvider } from '../../control/decks/DeckStatusProvider';
import { useTrackVideoChoice } from '../../control/video/useTrackVideoChoice';
import { withChosenVideo, withSyncedVideo, withVideoRunningFree } from '../../control/video/videoPlayback';
import { SceneRoot } from '../../visuals/scene/SceneRoot';
import { defaultVisualizerParams, type VisualizerParams } from '../../visuals/visualizerParams';
import { canonicalVideoAddress, libraryVideoAddress } from '../../visuals/video/libraryAddress';
import { useVideoLibrary } from '../../visuals/video/useVideoLibrary';
import { useNativeAudio } from './stageAudio';

declare global {
  interface Window {
    __video?: unknown;
    __stage?: { libraryLoading: boolean; libraryPaths: string[]; videoUrl: string | null; params: VisualizerParams; notices: string[] };
  }
}

function overrides(): Partial<VisualizerParams> {
  const out: Record<string, unknown> = {};
  for (const [key, raw] of new URLSearchParams(location.search)) {
    if (!(key in defaultVisualizerParams)) continue;
    out[key] = raw === 'true' ? true : raw === 'false' ? false : Number.isNaN(Number(raw)) ? raw : Number(raw);
  }
  return out as Partial<VisualizerParams>;
}

const notices: string[] = [];

function Stage() {
  const [params, setParams] = useState<VisualizerParams>(() => ({ ...defaultVisualizerParams, ...overrides() }));
  const audioState = useNativeAudio();
  // A clip given in the query (benchmarks) stays; otherwise the library's initial clip plays.
  const library = useVideoLibrary((url) => setParams((p) => (p.videoUrl ? p : { ...p, videoUrl: url })));
  const { selectVideoByUrl } = useTrackVideoChoice({
    libraryVideos: library.libraryVideos,
    videoRoot: library.videoRoot,
    playSyncedVideo: (videoUrl) => setParams((p) => withSyncedVideo(p, videoUrl)),
    playChosenVideo: (videoUrl) => setParams((p) => withChosenVideo(p, videoUrl)),
    resumeVideo: () => setParams((p) => ({ ...p, videoPaused: false })),
    pauseVideo: () => setParams((p) => ({ ...p, videoPaused: true })),
    runVideoFree: () => setParams(withVideoRunningFree),
    notify: (text) => notices.push(text),
  });
  window.__stage = useMemo(
    () => ({ libraryLoading: library.libraryLoading, libraryPaths: library.libraryPaths, videoUrl: params.videoUrl, params, notices }),
    [library.libraryLoading, library.libraryPaths, params],
  );
  return (
    <>
      <SceneRoot params={params} audioState={audioState} beatMode="on" />
      <select
        aria-label="Video"
        style={{ position: 'fixed', left: 0, bottom: 0, zIndex: 10 }}
        value={params.videoUrl ? canonicalVideoAddress(params.videoUrl, library.videoRoot) : ''}
        onChange={(e) => selectVideoByUrl(e.target.value || null)}
      >
        <option value="">none</option>
        {library.libraryVideos.map((v) => (
          <option key={v.path} value={libraryVideoAddress(library.videoRoot, v.path)}>
            {v.displayName}
          </option>
        ))}
      </select>
    </>
  );
}

createRoot(document.getElementById('root')!).render(
  <DeckStatusProvider>
    <Stage />
  </DeckStatusProvider>,
);
