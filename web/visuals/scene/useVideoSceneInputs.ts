import { useRef } from 'react';
import type { Texture } from 'three';
import { useNrgSnapshot } from '../../audio/audioEngineHooks';
import { useVisualsMasterDeck } from '../../control/decks/deckHooks';
import type { VisualizerParams } from '../visualizerParams';
import type { SharedVideoSource } from './sharedVideoSource';
import { useAutoPause } from './useAutoPause';
import { useVideoSampler } from './useVideoSampler';

/** The glow of the scenes built around the video when the palette has no accent. */
export const VIDEO_SCENE_ACCENT_FALLBACK = '#bc00ff';

/**
 * What a scene built around the shared video reads in its frame callback: the latest settings,
 * the sphere's webcam texture and the master deck in refs (the callback outlives the render that
 * made it), the audio levels, the video's auto-pause and the video's sampler.
 */
export function useVideoSceneInputs(params: VisualizerParams, sharedVideo: SharedVideoSource | null, webcam: Texture | null) {
  const paramsRef = useRef(params);
  paramsRef.current = params;
  const webcamRef = useRef(webcam);
  webcamRef.current = webcam;
  const master = useVisualsMasterDeck();
  const masterRef = useRef(master);
  masterRef.current = master;
  const nrg = useNrgSnapshot();
  const autoPause = useAutoPause(params.videoVisibility ?? 1);
  const sampler = useVideoSampler(sharedVideo);
  return { paramsRef, webcamRef, masterRef, nrg, autoPause, sampler };
}
