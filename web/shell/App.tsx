import { useCallback, useEffect, useRef, useState } from 'react';
import { useAudioInput } from '../audio/useAudioInput';
import { MIDI_TOGGLE_PARAMS } from '../control/midiParams';
import { useMidiControl } from '../control/useMidiControl';
import { useAppSettings } from '../library/useAppSettings';
import { buildHudOverlay, withHudLevels } from '../outputs/hud/hudOverlay';
import { useHud } from '../outputs/hud/useHud';
import { NdiPanelSection } from '../outputs/ndi/NdiPanelSection';
import { useNdiOutput } from '../outputs/ndi/useNdiOutput';
import { useNdiSceneLink } from '../outputs/ndi/useNdiSceneLink';
import { useOverlayTrack } from '../outputs/useOverlayTrack';
import { useParamsPersistence } from '../visuals/storedParams';
import { findTheme, selectTheme, themeCatalog, type ThemeDefinition } from '../visuals/themes';
import { defaultVisualizerParams, type VisualizerParams } from '../visuals/visualizerParams';
import { SceneRoot } from '../visuals/scene/SceneRoot';
import { useVideoLibrary } from '../visuals/video/useVideoLibrary';
import { videoNameFromUrl } from '../visuals/video/videoNameFromUrl';
import { useTrackVideoChoice } from '../control/video/useTrackVideoChoice';
import { withChosenVideo, withSyncedVideo, withVideoRunningFree } from '../control/video/videoPlayback';
import { RekordboxBanner } from './RekordboxBanner';
import { TrackAnnouncementOverlay } from '../control/announcement/TrackAnnouncementOverlay';
import { useOscBridgeClient } from '../control/lighting/useOscBridgeClient';
import { LightingSection } from '../control/lighting/LightingSection';
import { AlertDialog } from '../ui/AlertDialog';
import { CaptureLostCorner } from './CaptureLostSign';
import { CornerLogo } from './CornerLogo';
import { ControlPanel } from './panel/ControlPanel';
import { clearOfPanelLeft, PanelCollapseTab } from './panel/PanelCollapseTab';
import { isNativeHost } from '../host/host';
import { applyMidiAction } from './midiActions';
import { NotificationToast } from './NotificationToast';
import { ResetMidiDialog } from './ResetMidiDialog';
import { StartScreen } from './StartScreen';
import { toggleFullscreen as flipFullscreen } from './toggleFullscreen';
import { UpdateDialog } from './UpdateDialog';
import { useCameraList } from './useCameraList';
import { useFullscreenSync } from './useFullscreenSync';
import { useKeyboardShortcuts } from './useKeyboardShortcuts';
import { useNotice } from './useNotice';
import { useToggleNotices } from './useToggleNotices';
import { useUpdateCheck } from './useUpdateCheck';

export const UPDATE_CHECK_DELAY_MS = 3000;

/** The root component: application state, the start flow and the window's layers. */
export function App() {
  const [params, setParams] = useState<VisualizerParams>(defaultVisualizerParams);
  const [uiVisible, setUiVisible] = useState(true);
  const [isFullscreen, setIsFullscreen] = useState(false);
  const [resetMidiDialogOpen, setResetMidiDialogOpen] = useState(false);
  const [panelCollapsed, setPanelCollapsed] = useState(false);
  const [audioSectionOpen, setAudioSectionOpen] = useState(false);
  const { notice, notify } = useNotice();

  // Read outside rendering (keys, timers, camera enumeration) so they always see the latest.
  const paramsRef = useRef(params);
  paramsRef.current = params;
  const videoPausedRef = useRef(params.videoPaused);
  videoPausedRef.current = params.videoPaused;
  const themesRef = useRef<readonly ThemeDefinition[]>(themeCatalog);
  const setParam = useCallback(<K extends keyof VisualizerParams>(key: K, value: VisualizerParams[K]) => {
    setParams((p) => ({ ...p, [key]: value }));
  }, []);

  const library = useVideoLibrary((url) => setParam('videoUrl', url));
  const { libraryPaths, videoRootRef } = library;
  const libraryPathsRef = useRef<readonly string[]>(libraryPaths);
  libraryPathsRef.current = libraryPaths;

  const { audioState, initAudio, changeDevice, beatGridRef } = useAudioInput({ onNotice: notify });
  const appSettings = useAppSettings();
  const { currentVersion, updateAvailable, checkForUpdates, openDownload, dismissUpdate } = useUpdateCheck();
  const paramsLoaded = useParamsPersistence(params, setParams, appSettings);

  const { cameras, camerasRef, refreshCameraList, toggleWebcam } = useCameraList(paramsRef, setParam);

  const playVideoLoop = useCallback(() => {
    setParams((p) => ({ ...p, videoPaused: false, videoSyncEnabled: false }));
    notify('Video: Play (Loop)');
  }, [notify]);

  // Stopping only pauses: the size is a persisted setting and nothing would bring it back.
  const stopVideo = useCallback(() => {
    setParams((p) => ({ ...p, videoPaused: true }));
    notify('Video: Stop');
  }, [notify]);

  // The deck's transport resumes the video without touching the sync it may be following.
  const resumeVideo = useCallback(() => {
    setParams((p) => ({ ...p, videoPaused: false }));
    notify('Video: Play');
  }, [notify]);

  const { selectVideoByUrl } = useTrackVideoChoice({
    libraryVideos: library.libraryVideos,
    videoRoot: library.videoRoot,
    playSyncedVideo: (videoUrl) => setParams((p) => withSyncedVideo(p, videoUrl)),
    playChosenVideo: (videoUrl) => setParams((p) => withChosenVideo(p, videoUrl)),
    resumeVideo,
    pauseVideo: stopVideo,
    runVideoFree: () => setParams(withVideoRunningFree),
    notify,
  });

  // Offered to the control panel's "DMX / OSC" section and the HUD.
  const lighting = useOscBridgeClient();

  const toggleFullscreen = useCallback(async () => {
    const next = await flipFullscreen();
    if (next !== null) setIsFullscreen(next);
  }, []);

  // Preview positions of the MIDI encoders: shown on the HUD, applied only on select.
  const [themePreview, setThemePreview] = useState<number | null>(null);
  const [videoPreview, setVideoPreview] = useState<number | null>(null);
  const themePreviewRef = useRef<number | null>(null);
  const videoPreviewRef = useRef<number | null>(null);

  const handleMidiAction = useCallback(
    (parameter: string, value: number) => {
      applyMidiAction(
        {
          params: () => paramsRef.current,
          setParams: (next) => {
            paramsRef.current = next;
            setParams(next);
          },
          notify,
          libraryPaths: () => libraryPathsRef.current,
          videoRoot: () => videoRootRef.current,
          cameras: () => camerasRef.current,
          themePreview: () => themePreviewRef.current,
          setThemePreview: (position) => {
            themePreviewRef.current = position;
            setThemePreview(position);
          },
          videoPreview: () => videoPreviewRef.current,
          setVideoPreview: (position) => {
            videoPreviewRef.current = position;
            setVideoPreview(position);
          },
          refreshCameraList,
          playVideoLoop: () => shellOperations.current.playVideoLoop(),
          stopVideo: () => shellOperations.current.stopVideo(),
          isNative: isNativeHost(),
          toggleFullscreen: () => shellOperations.current.toggleFullscreen(),
          toggleHud: () => void shellOperations.current.toggleHud(),
        },
        parameter,
        value,
      );
    },
    [notify, videoRootRef, camerasRef, refreshCameraList],
  );
  const midi = useMidiControl(handleMidiAction);
  const { syncToggleStates } = midi;
  const toggleKey = MIDI_TOGGLE_PARAMS.map((name) => String((params as unknown as Record<string, unknown>)[name])).join();
  useEffect(() => syncToggleStates(paramsRef.current), [toggleKey, syncToggleStates]);

  useFullscreenSync(setIsFullscreen, setUiVisible, videoPausedRef);
  useKeyboardShortcuts({ setParams, paramsRef, setUiVisible, notify, themesRef, libraryPathsRef, videoRootRef });
  useToggleNotices(params, notify, () => videoPausedRef.current);

  // Once per run, a while after audio first starts; the flag is set when the check runs so
  // that the development double-run of effects does not cancel it for good.
  const updateChecked = useRef(false);
  useEffect(() => {
    if (!audioState.isInitialized || updateChecked.current || !isNativeHost()) return;
    const timer = setTimeout(() => {
      updateChecked.current = true;
      void checkForUpdates();
    }, UPDATE_CHECK_DELAY_MS);
    return () => clearTimeout(timer);
  }, [audioState.isInitialized, checkForUpdates]);

  const started = audioState.isInitialized;

  // Video outputs. The current track comes with the deck integration; until then none.
  const ndi = useNdiOutput();
  const overlayTrack = useOverlayTrack();
  useNdiSceneLink(ndi, { trackTitle: overlayTrack.title, trackArtist: overlayTrack.artist, trackBpm: overlayTrack.bpm, notification: notice });
  const hudOverlay = useRef(buildHudOverlay({ notice: null, videoName: null, previewTheme: null, previewVideo: null, currentTheme: null, nrgGain: 1 }));
  hudOverlay.current = buildHudOverlay({
    notice,
    track: overlayTrack,
    videoName: params.videoUrl ? videoNameFromUrl(params.videoUrl) : null,
    previewTheme: themePreview === null ? null : (themeCatalog[themePreview]?.name ?? null),
    previewVideo: videoPreview === null ? null : (library.libraryVideos[videoPreview]?.displayName ?? null),
    currentTheme: findTheme(params.currentTheme)?.name ?? null,
    nrgGain: params.nrgGain,
  });
  // The levels are read when a HUD frame is sent: the lighting report changes every frame.
  const hud = useHud({ notify, showUi: () => setUiVisible(true), overlay: () => withHudLevels(hudOverlay.current, lighting.client.getReport()) });

  // Offered to the units hosted here (control panel, MIDI actions, deck transport).
  const openResetMidiDialog = useCallback(() => setResetMidiDialogOpen(true), []);
  const { toggleHud } = hud;
  const shellOperations = useRef({ playVideoLoop, stopVideo, toggleFullscreen, toggleWebcam, openResetMidiDialog, toggleHud, selectVideoByUrl });
  shellOperations.current = { playVideoLoop, stopVideo, toggleFullscreen, toggleWebcam, openResetMidiDialog, toggleHud, selectVideoByUrl };

  return (
    <div
      className="relative h-screen w-full overflow-hidden bg-black font-mono"
      data-ui-visible={uiVisible}
      data-fullscreen={isFullscreen}
      data-theme={params.currentTheme}
      data-params-loaded={paramsLoaded}
      data-midi-enabled={midi.midiState.isEnabled}
      data-theme-preview={themePreview ?? ''}
      data-video-preview={videoPreview ?? ''}
      data-hud-open={hud.hudOpen}
      data-ndi-enabled={ndi.state.enabled}
      data-video-url={params.videoUrl ?? ''}
      data-video-sync={params.videoSyncEnabled}
      data-video-paused={params.videoPaused}
    >
      <RekordboxBanner left={started && uiVisible ? clearOfPanelLeft(panelCollapsed, isNativeHost()) : '0rem'} />
      {!started && <div className="fixed inset-0 z-[45] bg-black" data-testid="cover" />}
      <div className="absolute inset-0 z-0" data-testid="scene-container">
        <SceneRoot
          params={params}
          audioState={audioState}
          imageUrl={findTheme(params.currentTheme)?.imageUrl ?? null}
          onParamUpdate={setParam}
          onEnergyUpdate={lighting.onEnergyUpdate}
          beatMode="on"
          ndiActive={ndi.state.enabled}
          onNdiCapture={ndi.captureFromRenderLoop}
          covered={!started}
        />
      </div>
      <ControlPanel
        params={params}
        setParam={setParam}
        uiVisible={uiVisible}
        panelCollapsed={panelCollapsed}
        isFullscreen={isFullscreen}
        isNativeHost={isNativeHost()}
        currentVersion={currentVersion}
        audioState={audioState}
        changeDevice={(id) => void changeDevice(id)}
        beatGridRef={beatGridRef}
        energy={lighting.client}
        midi={midi}
        library={library}
        selectVideoByUrl={selectVideoByUrl}
        cameras={cameras}
        toggleWebcam={() => void toggleWebcam()}
        toggleFullscreen={() => void toggleFullscreen()}
        toggleHud={() => void hud.toggleHud()}
        hudOpen={hud.hudOpen}
        ndiSection={<NdiPanelSection ndi={ndi} />}
        themes={themeCatalog}
        selectTheme={(theme) => setParams((p) => selectTheme(p, theme))}
        openResetMidiDialog={openResetMidiDialog}
        onAudioSectionOpen={setAudioSectionOpen}
        lightingSection={<LightingSection lighting={lighting} />}
      />
      {started && (
        <PanelCollapseTab
          collapsed={panelCollapsed}
          uiVisible={uiVisible}
          isNativeHost={isNativeHost()}
          onToggle={() => setPanelCollapsed((c) => !c)}
        />
      )}
      {!started && (
        <StartScreen
          onStart={() => {
            // One line per press in the log (the page's console with SIVRA_WEB_CONSOLE=1): a
            // start that goes nowhere is told from a press that never arrived.
            console.info('[Start] Start My Visuals pressed: starting audio');
            void initAudio();
          }}
        />
      )}
      {notice !== null && <NotificationToast text={notice} />}
      {started && <CornerLogo />}
      {audioState.captureLost && (!uiVisible || panelCollapsed || !audioSectionOpen) && <CaptureLostCorner />}
      {started && <TrackAnnouncementOverlay audioState={audioState} energyZoom={params.energyZoom} audioSensitivity={params.audioSensitivity} />}
      {updateAvailable && <UpdateDialog update={updateAvailable} onLater={dismissUpdate} onDownload={openDownload} />}
      {resetMidiDialogOpen && (
        <ResetMidiDialog
          onCancel={() => setResetMidiDialogOpen(false)}
          onConfirm={() => {
            midi.clearMappings();
            setResetMidiDialogOpen(false);
            notify('MIDI mappings reset');
          }}
        />
      )}
      <AlertDialog />
    </div>
  );
}
