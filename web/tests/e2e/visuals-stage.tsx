// Test stage for the browser end-to-end tests of the scene: mounts the scene root with the
// default settings the way the application does, feeds it the host's `audio-levels` events
// through the native substitute analysers, and loads the video library. Query parameters
// override settings (numbers and booleans), e.g. ?cymaticVisibility=0&videoVisibility=1.
import { useEffect, useMemo, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { SceneRoot } from '../../visuals/scene/SceneRoot';
import { defaultVisualizerParams, type VisualizerParams } from '../../visuals/visualizerParams';
import { findTheme } from '../../visuals/themes';
import { useVideoLibrary } from '../../visuals/video/useVideoLibrary';
import { NativeClickAnalyser, NativeKickAnalyser, NativeLevelsAnalyser } from '../../audio/nativeAnalysers';
import { initialAudioState, type AudioLevelsPayload, type AudioState } from '../../audio/types';
import { isNativeHost, listen } from '../../shell/host';

declare global {
  interface Window {
    __stage?: { libraryLoading: boolean; libraryPaths: string[]; videoUrl: string | null };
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

// A fixed-seed generator keeps the synthetic spectra the same from run to run.
function seeded(seed: number) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 4294967296;
  };
}

function useNativeAudio(): AudioState | null {
  const [state, setState] = useState<AudioState | null>(null);
  useEffect(() => {
    if (!isNativeHost()) return;
    const levels = new NativeLevelsAnalyser(seeded(7));
    const kick = new NativeKickAnalyser(levels);
    const click = new NativeClickAnalyser(levels);
    setState({
      ...initialAudioState,
      isInitialized: true,
      analyser: levels,
      dataArray: new Uint8Array(256),
      beatAnalyser: kick,
      beatDataArray: new Uint8Array(128),
      clickAnalyser: click,
      clickDataArray: new Uint8Array(128),
    });
    let stop: (() => void) | undefined;
    void listen<AudioLevelsPayload>('audio-levels', (p) => levels.updateFromLevels(p)).then((u) => (stop = u));
    return () => stop?.();
  }, []);
  return state;
}

function Stage() {
  const [params, setParams] = useState<VisualizerParams>(() => ({ ...defaultVisualizerParams, ...overrides() }));
  const audioState = useNativeAudio();
  const library = useVideoLibrary((url) => setParams((p) => ({ ...p, videoUrl: url })));
  const snapshot = useMemo(
    () => ({ libraryLoading: library.libraryLoading, libraryPaths: library.libraryPaths, videoUrl: params.videoUrl }),
    [library.libraryLoading, library.libraryPaths, params.videoUrl],
  );
  window.__stage = snapshot;
  const imageUrl = findTheme(params.currentTheme)?.imageUrl ?? null;
  return <SceneRoot params={params} audioState={audioState} imageUrl={imageUrl} beatMode="on" />;
}

createRoot(document.getElementById('root')!).render(<Stage />);
