import { Suspense, useState } from 'react';
import type { Texture } from 'three';
import { Canvas } from '@react-three/fiber';
import { OrbitControls } from '@react-three/drei';
import { AudioEngineProvider } from '../../audio/AudioEngineProvider';
import type { AudioState } from '../../audio/types';
import type { VisualizerParams } from '../visualizerParams';
import { QualityPresets } from '../qualityPresets';
import { LedWallScene } from '../scenes/ledWall/LedWallScene';
import { TunnelScene } from '../scenes/tunnel/TunnelScene';
import { VortexScene } from '../scenes/vortex/VortexScene';
import { CameraRingScene } from '../scenes/cameraRing/CameraRingScene';
import { HolographicPostChain } from '../effects/HolographicPostChain';
import { HueFlash, StrobeFlash } from '../effects/ScreenFlash';
import { ImageBackdrop } from '../scenes/image/ImageBackdrop';
import { SpectrumFloor, SpectrumWall } from '../scenes/spectrum/SpectrumSurface';
import '../materials/registry';
import { CymaticField } from '../scenes/cymatic/CymaticField';
import { ModelPointCloud } from '../scenes/model/ModelPointCloud';
import { SphereVideoPlane } from '../scenes/videoLayers/SphereVideoPlane';
import { VideoOverlayBillboard } from '../scenes/videoLayers/VideoOverlayBillboard';
import { WebcamLayer } from '../scenes/videoLayers/WebcamLayer';
import { CameraRig } from './CameraRig';
import { ModelErrorBoundary } from './ModelErrorBoundary';
import { ModelTravelGroup } from './ModelTravelGroup';
import { NdiCaptureTap } from './NdiCaptureTap';
import { scenePixelRatio } from './scenePixelRatio';
import { useSharedVideo } from './useSharedVideo';
import { useVisualsMasterDeck } from '../../control/decks/deckHooks';
import { useVideoCdjSync } from '../../control/video/useVideoCdjSync';
import { VideoDeckSync } from '../../control/video/VideoDeckSync';
import { OscEnergyReporter, type EnergyUpdate } from '../../control/lighting/OscEnergyReporter';
import { StopFramesOnClose } from './StopFramesOnClose';

export interface SceneRootProps {
  params: VisualizerParams;
  audioState: AudioState | null;
  imageUrl?: string | null;
  onEnergyUpdate?: EnergyUpdate;
  onParamUpdate?: <K extends keyof VisualizerParams>(key: K, value: VisualizerParams[K]) => void;
  beatMode?: string;
  ndiActive?: boolean;
  onNdiCapture?: () => void;
  /**
   * An opaque layer hides the scene (the start cover): no frame is drawn and the video waits,
   * so the hidden scene costs nothing; drawing resumes on the next animation frame.
   */
  covered?: boolean;
}

const CAMERA = { fov: 60, near: 0.1, far: 1000, position: [0, 2, 8] as [number, number, number] };
const PERFORMANCE = { min: 0.5, max: 1, debounce: 200 };
const CANVAS_STYLE = { position: 'fixed', inset: 0, width: '100%', height: '100%' } as const;
// Modes whose own scene fills the view: no cymatic field there.
const WITHOUT_FIELD = new Set(['floor', 'wall', 'tunnel', 'ledWall', 'allCamera']);
// Modes whose own scene shows the video: no billboard there.
const WITHOUT_BILLBOARD = new Set(['tunnel', 'vortex', 'sphere', 'ledWall']);

/** The full-window 3D canvas behind the interface, with the mode scene the settings choose. */
export function SceneRoot(props: SceneRootProps) {
  const { params, audioState, ndiActive = false, onNdiCapture, onParamUpdate, covered = false } = props;
  const mode = params.shaderMode;

  // The context's settings are fixed when the canvas is created; later preset changes only
  // reach the pixel ratio.
  const [gl] = useState(() => ({
    antialias: QualityPresets[params.performancePreset]?.antialias ?? false,
    powerPreference: 'high-performance' as const,
    alpha: false,
    stencil: false,
    depth: true,
    preserveDrawingBuffer: true,
    failIfMajorPerformanceCaveat: false,
    logarithmicDepthBuffer: false,
    precision: 'highp' as const,
  }));
  const dpr = scenePixelRatio(window.devicePixelRatio || 1, params.performancePreset, ndiActive);

  const videoSync = useVideoCdjSync();
  const sharedVideo = useSharedVideo(params.videoUrl, params.videoPaused || covered, videoSync.resetSync);
  const masterDeck = useVisualsMasterDeck();
  const [sphereWebcamTexture, setSphereWebcamTexture] = useState<Texture | null>(null);

  return (
    <Canvas
      style={CANVAS_STYLE}
      camera={CAMERA}
      dpr={dpr}
      gl={gl}
      frameloop={covered ? 'never' : 'always'}
      performance={PERFORMANCE}
      onCreated={({ camera }) => camera.lookAt(0, 0, 0)}
    >
      <StopFramesOnClose />
      <color attach="background" args={['#000']} />
      <fog attach="fog" args={['#000000', 1, 25]} />
      {ndiActive && onNdiCapture && <NdiCaptureTap onCapture={onNdiCapture} />}
      <AudioEngineProvider
        audioState={audioState}
        beatInMeasure={masterDeck.beatInMeasure}
        isPlaying
        sensitivity={params.audioSensitivity}
        fullnessWeight={params.fullnessWeight}
        nrgGain={params.nrgGain}
        beatSensitivity={params.beatSensitivity}
        paused={covered}
      >
        <ambientLight intensity={0.2} color="#110033" />
        <directionalLight position={[5, 10, 5]} intensity={1.5} color="#ff00aa" />
        <directionalLight position={[-5, -5, 0]} intensity={1} color="#00aaff" />
        <OscEnergyReporter onEnergyUpdate={props.onEnergyUpdate} />
        <VideoDeckSync video={sharedVideo} sync={videoSync} active={params.videoSyncEnabled && !params.videoPaused} />
        <CameraRig params={params} />
        {mode === 'floor' && <SpectrumFloor params={params} audioState={audioState} />}
        {mode === 'wall' && <SpectrumWall params={params} audioState={audioState} />}
        {mode === 'image' && props.imageUrl && <ImageBackdrop params={params} imageUrl={props.imageUrl} />}
        {mode !== 'allCamera' && <WebcamLayer params={params} onWebcamTextureReady={setSphereWebcamTexture} />}
        <ModelTravelGroup params={params}>
          {mode === 'tunnel' && <TunnelScene params={params} sharedVideo={sharedVideo} sphereWebcamTexture={sphereWebcamTexture} beatMode={props.beatMode} audioState={audioState} />}
          {!WITHOUT_FIELD.has(mode) && (
            <CymaticField params={params} imageUrl={props.imageUrl} sphereWebcamTexture={sphereWebcamTexture} sharedVideo={sharedVideo} />
          )}
          {params.videoUrl && !WITHOUT_BILLBOARD.has(mode) && <VideoOverlayBillboard params={params} sharedVideo={sharedVideo} />}
          {mode === 'sphere' && params.videoUrl && <SphereVideoPlane params={params} sharedVideo={sharedVideo} />}
          {params.modelUrl && (
            // A model that cannot be loaded draws nothing; the scene's renderer reports the
            // failure once, as it does every error a boundary catches.
            <ModelErrorBoundary key={params.modelUrl}>
              <Suspense fallback={null}>
                <ModelPointCloud url={params.modelUrl} scale={params.modelScale} params={params} />
              </Suspense>
            </ModelErrorBoundary>
          )}
          {mode === 'ledWall' && (
            <LedWallScene params={params} sharedVideo={sharedVideo} audioState={audioState} onParamUpdate={onParamUpdate} />
          )}
        </ModelTravelGroup>
        {mode === 'vortex' && <VortexScene params={params} sharedVideo={sharedVideo} sphereWebcamTexture={sphereWebcamTexture} />}
        {mode === 'allCamera' && <CameraRingScene params={params} beatMode={props.beatMode} />}
        {!params.cameraRotateAroundVideo && mode !== 'tunnel' && mode !== 'ledWall' && (
          <OrbitControls enableZoom enablePan={false} enableDamping maxPolarAngle={Math.PI} minDistance={2} maxDistance={20} target={[0, 0, 0]} />
        )}
        {params.pulseEnabled && <StrobeFlash params={params} />}
        {params.pulseEnabled && <HueFlash params={params} />}
        {params.holographicEnabled && <HolographicPostChain params={params} />}
      </AudioEngineProvider>
    </Canvas>
  );
}
