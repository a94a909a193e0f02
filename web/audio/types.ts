// Shapes shared by the audio input bridge, the per-frame engine and its readers.

/** The part of a Web Audio analyser node that the engine reads. */
export interface AnalyserLike {
  getByteFrequencyData(array: Uint8Array<ArrayBuffer>): void;
  getByteTimeDomainData(array: Uint8Array<ArrayBuffer>): void;
}

/** Payload of the `audio-levels` event; band levels are 0..100, times in analysis ms. */
export interface AudioLevelsPayload {
  bass: number;
  mid: number;
  high: number;
  energy: number;
  kick?: boolean;
  kick_intensity?: number;
  click?: boolean;
  click_intensity?: number;
  beat_tick?: boolean;
  beat_time_ms?: number;
  bpm?: number;
  next_beat_time_ms?: number;
  beat_phase?: number;
  now_ms?: number;
}

export interface AudioInputOption {
  deviceId: string;
  label: string;
}

export interface AudioState {
  isInitialized: boolean;
  analyser: AnalyserLike | null;
  dataArray: Uint8Array<ArrayBuffer> | null;
  beatAnalyser: AnalyserLike | null;
  beatDataArray: Uint8Array<ArrayBuffer> | null;
  clickAnalyser: AnalyserLike | null;
  clickDataArray: Uint8Array<ArrayBuffer> | null;
  devices: AudioInputOption[];
  currentDeviceId: string;
  /** A native capture died and the core is reconnecting it: from its loss until it is back. */
  captureLost: boolean;
}

export const initialAudioState: AudioState = {
  isInitialized: false,
  analyser: null,
  dataArray: null,
  beatAnalyser: null,
  beatDataArray: null,
  clickAnalyser: null,
  clickDataArray: null,
  devices: [],
  currentDeviceId: '',
  captureLost: false,
};

/** The native beat grid as last reported; fields are undefined after a payload without them. */
export interface BeatGrid {
  beatTick: boolean | undefined;
  beatTimeMs: number | undefined;
  bpm: number | undefined;
  nextBeatTimeMs: number | undefined;
  beatPhase: number | undefined;
  nowMs: number | undefined;
}

export const DEFAULT_BEAT_GRID: BeatGrid = {
  beatTick: false,
  beatTimeMs: 0,
  bpm: 120,
  nextBeatTimeMs: 0,
  beatPhase: 0,
  nowMs: 0,
};
