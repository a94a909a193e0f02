// Test stage for the browser end-to-end tests of the scene: mounts the scene root with the
// default settings the way the application does, feeds it the host's `audio-levels` events
// through the native substitute analysers, and loads the video library. Query parameters
// override settings (numbers and booleans), e.g. ?cymaticVisibility=0&videoVisibility=1.
import { useMemo, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { _roots } from '@react-three/fiber';
import { SceneRoot } from '../../visuals/scene/SceneRoot';
import { defaultVisualizerParams, type VisualizerParams } from '../../visuals/visualizerParams';
import { findTheme, selectTheme, themeCatalog } from '../../visuals/themes';
import { useVideoLibrary } from '../../visuals/video/useVideoLibrary';
import { useNativeAudio } from './stageAudio';

declare global {
  interface Window {
    __stage?: { libraryLoading: boolean; libraryPaths: string[]; videoUrl: string | null };
    __camera?: () => { position: number[]; orbitCentre: number[] } | null;
    __selectTheme?: (id: string) => void;
    __themes?: string[];
  }
}

// Where the scene's camera is and what it circles, for tests that follow the orbit.
window.__camera = () => {
  const canvas = document.querySelector('canvas');
  const camera = canvas ? _roots.get(canvas)?.store.getState().camera : undefined;
  if (!camera) return null;
  const centre = camera.userData.orbitCentre ?? { x: 0, y: 0, z: 0 };
  return { position: camera.position.toArray(), orbitCentre: [centre.x, centre.y, centre.z] };
};

function overrides(): Partial<VisualizerParams> {
  const out: Record<string, unknown> = {};
  for (const [key, raw] of new URLSearchParams(location.search)) {
    if (!(key in defaultVisualizerParams)) continue;
    out[key] = raw === 'true' ? true : raw === 'false' ? false : Number.isNaN(Number(raw)) ? raw : Number(raw);
  }
  return out as Partial<VisualizerParams>;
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
  window.__themes = themeCatalog.map((t) => t.id);
  window.__selectTheme = (id) => {
    const theme = findTheme(id);
    if (theme) setParams((p) => selectTheme(p, theme));
  };
  const imageUrl = findTheme(params.currentTheme)?.imageUrl ?? null;
  return <SceneRoot params={params} audioState={audioState} imageUrl={imageUrl} beatMode="on" />;
}

createRoot(document.getElementById('root')!).render(<Stage />);
