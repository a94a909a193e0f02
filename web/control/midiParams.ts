import { defaultVisualizerParams } from '../visuals/visualizerParams';

// How a MIDI message is turned into a value depends on what the mapped parameter is: an
// encoder wants the raw data byte, a button a press, a toggle an on/off, everything else a
// point in its range.

export const MIDI_ENCODER_PARAMS: readonly string[] = ['themePreviewEncoder', 'themeEncoder', 'videoPreviewEncoder'];

export const MIDI_BUTTON_PARAMS: readonly string[] = [
  'themePreviewUp',
  'themePreviewDown',
  'themePreviewSelect',
  'themePreviewCancel',
  'videoPreviewSelect',
  'cameraNext',
  'cameraPrev',
  'videoNext',
  'videoPrev',
  'videoPlay',
  'videoStop',
  'themeUp',
  'themeDown',
  'modelInFront',
  'fullscreen',
  'hudPip',
];

export const MIDI_TOGGLE_PARAMS: readonly string[] = [
  'energyZoom',
  'cameraRotateAroundVideo',
  'webcamPinTopRight',
  'webcamEnabled',
  'pulseEnabled',
  'bounce',
  'holographicEnabled',
  'webcamMirror',
  'rotateX',
  'rotateY',
  'rotateZ',
  'modelTravel',
  'audioReactiveTheme',
  'audioReactiveVideo',
  'audioReactiveModel',
  'audioReactiveCamera',
];

export type MidiParamClass = 'encoder' | 'button' | 'toggle' | 'ranged';

export function midiParamClass(parameter: string): MidiParamClass {
  if (MIDI_ENCODER_PARAMS.includes(parameter)) return 'encoder';
  if (MIDI_BUTTON_PARAMS.includes(parameter)) return 'button';
  if (MIDI_TOGGLE_PARAMS.includes(parameter)) return 'toggle';
  return 'ranged';
}

export interface MidiRange {
  min: number;
  max: number;
}

const RANGED: Record<string, MidiRange> = {
  videoVisibility: { min: 0, max: 1 },
  cymaticVisibility: { min: 0, max: 1 },
  modelVisibility: { min: 0, max: 1 },
  webcamVisibility: { min: 0, max: 1 },
  videoScale: { min: 0, max: 10 },
  videoWidthScale: { min: 0.5, max: 5 },
  videoHeightScale: { min: 0.5, max: 5 },
  webcamScale: { min: 0, max: 2.5 },
  cymaticScale: { min: 0.1, max: 5 },
  cymaticWidth: { min: 0.5, max: 5 },
  modelScale: { min: 0.1, max: 50 },
  videoXPosition: { min: -10, max: 10 },
  videoZPosition: { min: -10, max: 10 },
  videoYPosition: { min: -5, max: 5 },
  audioSensitivity: { min: 0, max: 5 },
  nrgGain: { min: 0, max: 5 },
  beatSensitivity: { min: 0, max: 5 },
  holographicIntensity: { min: 0, max: 5 },
  frequencyScale: { min: 0.1, max: 10 },
  complexity: { min: 0.1, max: 5 },
  particleCount: { min: 100, max: 5000 },
  pulseDelay: { min: 0, max: 200 },
  fullnessWeight: { min: 0, max: 1 },
};

/** The range recorded with a new mapping of `parameter`. */
export function midiParamRange(parameter: string): MidiRange {
  const cls = midiParamClass(parameter);
  if (cls === 'encoder') return { min: 0, max: 127 };
  if (cls === 'toggle' || cls === 'button') return { min: 0, max: 1 };
  return RANGED[parameter] ?? { min: 0, max: 1 };
}

/**
 * Whether a mapping may drive `parameter`: the named actions, and the settings a number or an
 * on/off can sensibly set. Text and record settings (palette, addresses, theme) are never a
 * MIDI target, whatever stored mappings say.
 */
export function isMidiParameter(parameter: string): boolean {
  if (midiParamClass(parameter) !== 'ranged') return true;
  if (!Object.prototype.hasOwnProperty.call(defaultVisualizerParams, parameter)) return false;
  const value: unknown = (defaultVisualizerParams as unknown as Record<string, unknown>)[parameter];
  return typeof value === 'number' || typeof value === 'boolean';
}
