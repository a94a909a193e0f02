import type { MutableRefObject } from 'react';
import type { AudioState, BeatGrid } from '../../audio/types';
import type { MidiControl } from '../../control/useMidiControl';
import type { ThemeDefinition } from '../../visuals/themes';
import type { VisualizerParams } from '../../visuals/visualizerParams';
import type { VideoLibraryState } from '../../visuals/video/useVideoLibrary';
import { showAlert } from '../../ui/alerts';
import type { CameraInfo } from '../useCameraList';

export type SetParam = <K extends keyof VisualizerParams>(key: K, value: VisualizerParams[K]) => void;

/** The audio figures the meters show: the lighting client's latest energy report. */
export interface PanelEnergy {
  energy: number;
  bass: number;
  mid: number;
  high: number;
  kick: boolean;
  kickEnvelope: number;
  clickEnvelope: number;
  kickThreshold: number;
  clickThreshold: number;
  estimatedBPM: number;
}

export const silentPanelEnergy: PanelEnergy = {
  energy: 0,
  bass: 0,
  mid: 0,
  high: 0,
  kick: false,
  kickEnvelope: 0,
  clickEnvelope: 0,
  kickThreshold: 0,
  clickThreshold: 0,
  estimatedBPM: 0,
};

/**
 * Where the meters read their figures (the lighting client): the latest report, and word of the
 * next. Only the readouts subscribe; the panel around them does not redraw on a report.
 */
export interface PanelEnergySource {
  getReport(): PanelEnergy;
  subscribeReport(listener: () => void): () => void;
}

export const silentEnergySource: PanelEnergySource = {
  getReport: () => silentPanelEnergy,
  subscribeReport: () => () => {},
};

export interface ControlPanelProps {
  params: VisualizerParams;
  setParam: SetParam;
  uiVisible: boolean;
  panelCollapsed: boolean;
  isFullscreen: boolean;
  isNativeHost: boolean;
  currentVersion: string;
  audioState: AudioState;
  changeDevice: (deviceId: string) => void;
  beatGridRef: MutableRefObject<BeatGrid>;
  energy: PanelEnergySource;
  midi: MidiControl;
  library: VideoLibraryState;
  selectVideoByUrl: (url: string | null) => void;
  cameras: readonly CameraInfo[];
  toggleWebcam: () => void;
  toggleFullscreen: () => void;
  toggleHud: () => void;
  hudOpen: boolean;
  themes: readonly ThemeDefinition[];
  selectTheme: (theme: ThemeDefinition) => void;
  openResetMidiDialog: () => void;
  /** Whether the Audio section is open (its readouts show while the panel does). */
  onAudioSectionOpen?: (open: boolean) => void;
  /** Sections whose state lives in their own hooks (lighting, NDI), placed in their order. */
  lightingSection?: React.ReactNode;
  ndiSection?: React.ReactNode;
}

/** What a learnable control needs: whether learn buttons show, and which parameter learns now. */
export interface LearnTarget {
  enabled: boolean;
  learning: string | null;
  start: (parameter: string) => void;
}

export function learnProps(learn: LearnTarget, parameter: string) {
  return learn.enabled
    ? { onMidiLearn: () => learn.start(parameter), midiLearning: learn.learning === parameter }
    : {};
}

export const MIDI_FIRST_ALERT = 'Enable MIDI first';

/** Learn buttons that are always shown: without MIDI a click explains what is missing. */
export function alwaysLearn(learn: LearnTarget, parameter: string, tell: (text: string) => void = showAlert) {
  return () => (learn.enabled ? learn.start(parameter) : tell(MIDI_FIRST_ALERT));
}

