import { configPort, cueProblem, hostProblem, parseCueText, portProblem, type CueConfig } from './cueText';

/** The lighting controller the bridge sends to until told otherwise: its local network name. */
export const DEFAULT_OSC_HOST = 'lighting-controller.local';

export interface LightingSettings {
  oscIp: string;
  oscPort: string;
  cueStill: string;
  cueLow: string;
  cueMid: string;
  cueHigh: string;
}

export type LightingSettingKey = keyof LightingSettings;

export const defaultLightingSettings: LightingSettings = {
  oscIp: DEFAULT_OSC_HOST,
  oscPort: '7672',
  cueStill: '/show/cue/index 1',
  cueLow: '/show/cue/index 2',
  cueMid: '/show/cue/index 3',
  cueHigh: '/show/cue/index 5',
};

export interface ConfigMessage {
  type: 'config';
  oscIp: string;
  oscPort: number;
  cueStill: CueConfig;
  cueLow: CueConfig;
  cueMid: CueConfig;
  cueHigh: CueConfig;
}

const CUE_LABELS: [LightingSettingKey, string][] = [
  ['cueStill', 'Still'],
  ['cueLow', 'Low Energy'],
  ['cueMid', 'Mid Energy'],
  ['cueHigh', 'High Energy'],
];

/** Every reason the bridge would refuse these settings, in field order; empty when they are fine. */
export function settingsProblems(s: LightingSettings): string[] {
  const problems = [hostProblem(s.oscIp), portProblem(s.oscPort), ...CUE_LABELS.map(([key, label]) => cueProblem(label, s[key]))];
  return problems.filter((p): p is string => p !== null);
}

export function configMessage(s: LightingSettings): ConfigMessage {
  return {
    type: 'config',
    oscIp: s.oscIp.trim(),
    oscPort: configPort(s.oscPort),
    cueStill: parseCueText(s.cueStill),
    cueLow: parseCueText(s.cueLow),
    cueMid: parseCueText(s.cueMid),
    cueHigh: parseCueText(s.cueHigh),
  };
}
