import { PanelButton } from '../../ui/PanelButton';
import { PanelSection } from '../../ui/PanelSection';
import { CommitField } from '../../ui/CommitField';
import type { LightingSettingKey } from './lightingSettings';
import { DEFAULT_OSC_HOST } from './lightingSettings';
import type { OscBridgeControls } from './useOscBridgeClient';

const FIELDS: { key: LightingSettingKey; label: string; placeholder: string }[] = [
  { key: 'oscIp', label: 'OSC IP', placeholder: DEFAULT_OSC_HOST },
  { key: 'oscPort', label: 'OSC Port', placeholder: '7672' },
  { key: 'cueStill', label: 'Still (0-10%)', placeholder: '/show/cue/index 1' },
  { key: 'cueLow', label: 'Low Energy (10-50%)', placeholder: '/show/cue/index 2' },
  { key: 'cueMid', label: 'Mid Energy (50-80%)', placeholder: '/show/cue/index 3' },
  { key: 'cueHigh', label: 'High Energy (80-100%)', placeholder: '/show/cue/index 5' },
];

/** The panel's "DMX / OSC" section: switches the lighting client and edits its settings. */
export function LightingSection({ lighting }: { lighting: OscBridgeControls }) {
  const { enabled, connected, settings, error } = lighting;
  return (
    <PanelSection title="DMX / OSC" icon="💡" badge={enabled && connected ? '●' : undefined}>
      <PanelButton active={enabled} onClick={lighting.toggleEnabled}>
        {enabled ? 'Disable OSC' : 'Enable OSC'}
      </PanelButton>
      {enabled && (
        <div className="space-y-2 text-[11px]">
          <div className="flex items-center gap-2" data-testid="osc-ws-status">
            <span className={`inline-block h-2 w-2 rounded-full ${connected ? 'bg-green-500' : 'animate-pulse bg-red-500'}`} />
            <span className="text-red-200">{lighting.statusText}</span>
          </div>
          {connected && (
            <div className="flex items-center gap-2" data-testid="osc-target">
              <span className="inline-block h-2 w-2 rounded-full bg-yellow-400" />
              <span className="text-red-200">
                OSC: {lighting.oscTarget} (UDP)
              </span>
            </div>
          )}
          {error !== null && (
            <div role="alert" className="text-red-400" data-testid="osc-error">
              {error}
            </div>
          )}
          {FIELDS.map(({ key, label, placeholder }) => (
            <label key={key} className="block">
              <span className="mb-1 block text-red-300/80">{label}</span>
              <CommitField aria-label={label} placeholder={placeholder} value={settings[key]} onCommit={(text) => lighting.commitSetting(key, text)} />
            </label>
          ))}
          <p className="text-red-300/60">Also sends: /live/1/energy, brightness, excitement, speed</p>
        </div>
      )}
    </PanelSection>
  );
}
