import { selectTheme, stepTheme, themeCatalog } from '../visuals/themes';
import type { VisualizerParams } from '../visuals/visualizerParams';
import { libraryVideoAddress } from '../visuals/video/libraryAddress';
import { videoNameFromUrl } from '../visuals/video/videoNameFromUrl';
import { MIDI_BUTTON_PARAMS, MIDI_TOGGLE_PARAMS, isMidiParameter } from '../control/midiParams';
import type { CameraInfo } from './useCameraList';
import { currentLibraryPath, stepLibraryPath } from './videoStepping';
import { withChosenVideo } from '../control/video/videoPlayback';

/** What a MIDI action may read and change; everything is read at the moment it applies. */
export interface MidiActionTarget {
  params: () => VisualizerParams;
  setParams: (next: VisualizerParams) => void;
  notify: (text: string) => void;
  libraryPaths: () => readonly string[];
  videoRoot: () => string;
  cameras: () => readonly CameraInfo[];
  themePreview: () => number | null;
  setThemePreview: (position: number | null) => void;
  videoPreview: () => number | null;
  setVideoPreview: (position: number | null) => void;
  refreshCameraList: () => Promise<void>;
  playVideoLoop: () => void;
  stopVideo: () => void;
  isNative: boolean;
  toggleFullscreen: () => Promise<void>;
  toggleHud?: () => void;
}

function wrap(position: number, count: number): number {
  return ((position % count) + count) % count;
}

function stepThemeBy(target: MidiActionTarget, direction: 1 | -1): void {
  const { params, theme } = stepTheme(target.params(), direction);
  target.setParams(params);
  target.notify(`Theme: ${theme.name}`);
}

function moveThemePreview(target: MidiActionTarget, direction: 1 | -1): void {
  const count = themeCatalog.length;
  const from =
    target.themePreview() ?? Math.max(0, themeCatalog.findIndex((t) => t.id === target.params().currentTheme));
  target.setThemePreview(wrap(from + direction, count));
}

function showVideo(target: MidiActionTarget, path: string): void {
  const videoUrl = libraryVideoAddress(target.videoRoot(), path);
  target.setParams(withChosenVideo(target.params(), videoUrl));
  target.notify(`Video: ${videoNameFromUrl(videoUrl)}`);
}

/** Applies one scaled MIDI value to the setting or action it is mapped to. */
export function applyMidiAction(target: MidiActionTarget, parameter: string, value: number): void {
  // Buttons act on the press only; a release (0) does nothing.
  if (MIDI_BUTTON_PARAMS.includes(parameter) && value !== 1) return;
  const direction: 1 | -1 = value < 64 ? 1 : -1;
  switch (parameter) {
    case 'themeUp':
      return stepThemeBy(target, 1);
    case 'themeDown':
      return stepThemeBy(target, -1);
    case 'themeEncoder':
      return stepThemeBy(target, direction);
    case 'themePreviewEncoder':
      return moveThemePreview(target, direction);
    case 'themePreviewUp':
      return moveThemePreview(target, 1);
    case 'themePreviewDown':
      return moveThemePreview(target, -1);
    case 'themePreviewSelect': {
      const position = target.themePreview();
      if (position === null) return;
      const theme = themeCatalog[position];
      if (theme) {
        target.setParams(selectTheme(target.params(), theme));
        target.notify(`Theme: ${theme.name}`);
      }
      target.setThemePreview(null);
      return;
    }
    case 'themePreviewCancel':
      return target.setThemePreview(null);
    case 'videoPreviewEncoder': {
      const paths = target.libraryPaths();
      if (paths.length === 0) return;
      let from = target.videoPreview();
      if (from === null) from = Math.max(0, paths.indexOf(currentLibraryPath(target.params().videoUrl, target.videoRoot())));
      return target.setVideoPreview(wrap(from + direction, paths.length));
    }
    case 'videoPreviewSelect': {
      const position = target.videoPreview();
      const path = position === null ? undefined : target.libraryPaths()[position];
      if (path === undefined) return;
      showVideo(target, path);
      target.setVideoPreview(null);
      return;
    }
    case 'cameraNext':
    case 'cameraPrev': {
      const cameras = target.cameras();
      if (cameras.length === 0) return;
      const current = cameras.findIndex((c) => c.deviceId === target.params().webcamDeviceId);
      const next = wrap(current + (parameter === 'cameraNext' ? 1 : -1), cameras.length);
      const camera = cameras[next];
      target.setParams({ ...target.params(), webcamDeviceId: camera.deviceId });
      target.notify(`Camera: ${camera.label || `Camera ${next + 1}`}`);
      return;
    }
    case 'videoNext':
    case 'videoPrev': {
      const params = target.params();
      const path = stepLibraryPath(target.libraryPaths(), params.videoUrl, target.videoRoot(), parameter === 'videoNext' ? 1 : -1);
      if (path !== null) showVideo(target, path);
      return;
    }
    case 'videoPlay':
      return target.playVideoLoop();
    case 'videoStop':
      return target.stopVideo();
    case 'fullscreen':
      if (target.isNative) target.toggleFullscreen().catch(() => undefined);
      else target.notify('Fullscreen: Use F11 or click button');
      return;
    case 'hudPip':
      if (target.isNative) target.toggleHud?.();
      else target.notify('HUD: Click button (browser limitation)');
      return;
    case 'modelInFront': {
      const params = target.params();
      const inFront = params.layerOrder.model > params.layerOrder.video;
      target.setParams({ ...params, layerOrder: { ...params.layerOrder, model: inFront ? -500 : 1000 } });
      target.notify(`Model: ${inFront ? 'Behind Video' : 'In Front'}`);
      return;
    }
    case 'webcamEnabled':
      if (value === 1) {
        void target.refreshCameraList().then(() => target.setParams({ ...target.params(), webcamEnabled: true }));
      } else {
        target.setParams({ ...target.params(), webcamEnabled: false });
      }
      return;
  }
  if (MIDI_TOGGLE_PARAMS.includes(parameter)) {
    target.setParams({ ...target.params(), [parameter]: value === 1 });
    return;
  }
  if (MIDI_BUTTON_PARAMS.includes(parameter) || !isMidiParameter(parameter)) return;
  const params = target.params() as unknown as Record<string, unknown>;
  // An on/off setting outside the toggle list follows the control's upper half.
  const next = typeof params[parameter] === 'boolean' ? value >= 0.5 : value;
  target.setParams({ ...target.params(), [parameter]: next });
}

