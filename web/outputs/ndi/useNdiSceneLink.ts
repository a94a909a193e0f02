// Ties the NDI output to the App: hands it the scene's canvas and keeps its overlay texts
// up to date.
import { useEffect } from 'react';
import { findSceneCanvas } from '../../visuals/scene/findSceneCanvas';
import type { NdiOverlay } from './ndiTypes';
import type { NdiOutput } from './useNdiOutput';

/** The scene may still be mounting its canvas when output is switched on: look a little later. */
export const CANVAS_LOOKUP_ON_ENABLE_MS = 800;
export const CANVAS_LOOKUP_MS = 500;

export function useNdiSceneLink(ndi: Pick<NdiOutput, 'state' | 'setSourceCanvas' | 'updateOverlayData'>, overlay: NdiOverlay): void {
  const { setSourceCanvas, updateOverlayData } = ndi;
  const enabled = ndi.state.enabled;
  useEffect(() => {
    const timer = setTimeout(() => setSourceCanvas(findSceneCanvas()), enabled ? CANVAS_LOOKUP_ON_ENABLE_MS : CANVAS_LOOKUP_MS);
    return () => clearTimeout(timer);
  }, [enabled, setSourceCanvas]);

  const { trackTitle, trackArtist, trackBpm, notification } = overlay;
  useEffect(() => {
    updateOverlayData({ trackTitle, trackArtist, trackBpm, notification });
  }, [trackTitle, trackArtist, trackBpm, notification, updateOverlayData]);
}
