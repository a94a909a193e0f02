// The control panel's "NDI Output" section: the switch, the connection and sender states, the
// capture statistics and, while output is on, the stream settings.
import { PanelButton } from '../../ui/PanelButton';
import { PanelSection } from '../../ui/PanelSection';
import { fieldClass, labelClass } from '../../ui/fieldStyles';
import { ndiStreamCaption, type NdiOutput } from './useNdiOutput';

export const NDI_OFFLINE_TEXT = 'Offline (run: npm run ndi-bridge)';

const RESOLUTIONS = [
  ['1920x1080', '1920x1080 (1080p)'],
  ['1280x720', '1280x720 (720p)'],
  ['3840x2160', '3840x2160 (4K)'],
  ['2560x1440', '2560x1440 (1440p)'],
] as const;
const FRAME_RATES = [60, 30, 25, 24] as const;

function StatusLine({ colour, pulse = false, children }: { colour: 'green' | 'red' | 'yellow'; pulse?: boolean; children: React.ReactNode }) {
  const dot = { green: 'bg-green-500', red: 'bg-red-500', yellow: 'bg-yellow-400' }[colour];
  return (
    <div className="flex items-center gap-2" data-dot={colour}>
      <span className={`inline-block h-2 w-2 rounded-full ${dot} ${pulse ? 'animate-pulse' : ''}`} />
      <span>{children}</span>
    </div>
  );
}

/** Caption in place of the stream name while the server has no NDI runtime to send with. */
export const NDI_NOT_SENT_TEXT = 'Not visible on LAN: the NDI runtime (libndi) is missing';

export function NdiPanelSection({ ndi }: { ndi: NdiOutput }) {
  const { state } = ndi;
  const stats = state.connected && state.enabled ? ndi.getStats() : null;
  // Without the runtime the server still takes and counts frames but has nothing to send them
  // with: nothing may read as if receivers could see the stream.
  const notSent = state.connected && !state.ndiAvailable;
  const dropped = state.droppedFrames > 0 ? ` (${state.droppedFrames} dropped)` : '';
  return (
    <PanelSection title="NDI Output" icon="📺" badge={state.enabled ? (notSent ? 'not sent' : `${state.fps}fps`) : undefined}>
      <PanelButton onClick={ndi.toggleEnabled} active={state.enabled}>
        {state.enabled ? 'Disable NDI' : 'Enable NDI'}
      </PanelButton>
      <div className="space-y-1 text-xs text-red-300" data-testid="ndi-status">
        <StatusLine colour={state.connected ? 'green' : 'red'} pulse={!state.connected}>
          Bridge: {state.connected ? 'Connected' : NDI_OFFLINE_TEXT}
        </StatusLine>
        {state.connected && (
          <StatusLine colour={state.ndiAvailable ? 'green' : 'yellow'}>
            NDI SDK: {state.ndiAvailable ? 'Available' : 'Not found'}
          </StatusLine>
        )}
        {stats && (
          <>
            <StatusLine colour={state.ndiActive ? 'green' : 'yellow'}>
              Output: {notSent ? `${state.fps} fps received${dropped}, not sent` : `${state.fps} fps${dropped}`}
            </StatusLine>
            <div className="pl-4 text-[10px]" data-testid="ndi-stats">
              {stats.health} {stats.currentFps}/{stats.targetFps}fps | p95: {stats.workerMsP95}ms
              {stats.stressState !== 'normal' ? ` (${stats.stressState})` : ''}
            </div>
          </>
        )}
      </div>
      {state.enabled && (
        <div className="space-y-2 text-xs text-red-300">
          <label className={labelClass}>
            Stream Name
            <input className={fieldClass} value={state.name} placeholder="Tavrilume-SIVRA" onChange={(e) => ndi.updateConfig({ name: e.target.value })} />
          </label>
          <label className={labelClass}>
            Resolution
            <select
              className={fieldClass}
              value={`${state.width}x${state.height}`}
              onChange={(e) => {
                const [width, height] = e.target.value.split('x').map(Number);
                ndi.updateConfig({ width, height });
              }}
            >
              {RESOLUTIONS.map(([value, label]) => (
                <option key={value} value={value}>
                  {label}
                </option>
              ))}
            </select>
          </label>
          <label className={labelClass}>
            Frame Rate
            <select className={fieldClass} value={state.frameRate} onChange={(e) => ndi.updateConfig({ frameRate: Number(e.target.value) })}>
              {FRAME_RATES.map((r) => (
                <option key={r} value={r}>
                  {r} fps
                </option>
              ))}
            </select>
          </label>
          {state.connected && (
            <div className="text-[10px] text-red-400" data-testid="ndi-caption">
              {notSent ? NDI_NOT_SENT_TEXT : ndiStreamCaption(state)}
            </div>
          )}
        </div>
      )}
    </PanelSection>
  );
}
