// Test page: the audio input bridge feeding the audio engine provider, as the scene root
// wires them, with the engine's live state published for the browser tests to read.
import { StrictMode, useContext, useEffect } from 'react';
import { createRoot } from 'react-dom/client';
import { AudioEngineContext, AudioEngineProvider } from '../../../audio/AudioEngineProvider';
import { useAudioInput } from '../../../audio/useAudioInput';
import type { AudioEngineState } from '../../../audio/AudioEngine';

declare global {
  interface Window {
    __engineState?: () => AudioEngineState | null;
    __audioStarted?: boolean;
  }
}

function Probe() {
  const ctx = useContext(AudioEngineContext);
  useEffect(() => {
    window.__engineState = () => (ctx ? ctx.engineState.current : null);
  }, [ctx]);
  return null;
}

function Harness() {
  const { audioState, initAudio } = useAudioInput();
  window.__audioStarted = audioState.isInitialized;
  return (
    <AudioEngineProvider audioState={audioState} sensitivity={1} beatSensitivity={4.5}>
      <button type="button" onClick={() => void initAudio()}>
        start
      </button>
      <Probe />
    </AudioEngineProvider>
  );
}

createRoot(document.getElementById('harness')!).render(
  <StrictMode>
    <Harness />
  </StrictMode>,
);
