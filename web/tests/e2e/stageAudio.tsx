// The stages' audio: the host's `audio-levels` events through the native substitute analysers.
import { useEffect, useState } from 'react';
import { NativeClickAnalyser, NativeKickAnalyser, NativeLevelsAnalyser } from '../../audio/nativeAnalysers';
import { initialAudioState, type AudioLevelsPayload, type AudioState } from '../../audio/types';
import { isNativeHost, listen } from '../../host/host';

// A fixed-seed generator keeps the synthetic spectra the same from run to run.
function seeded(seed: number) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 4294967296;
  };
}

export function useNativeAudio(): AudioState | null {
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

