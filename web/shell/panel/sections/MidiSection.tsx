import { PanelButton } from '../../../ui/PanelButton';
import { PanelSection } from '../../../ui/PanelSection';
import type { ControlPanelProps } from '../panelProps';

export function MidiSection({ props }: { props: ControlPanelProps }) {
  const { midi, openResetMidiDialog } = props;
  const { midiState } = midi;
  const text = !midiState.isSupported ? 'MIDI Not Supported' : midiState.isEnabled ? 'Reconnect MIDI' : 'Connect MIDI';
  return (
    <PanelSection title="MIDI" icon="🎹" badge={midiState.isEnabled ? midiState.devices.length : undefined}>
      <PanelButton onClick={() => void midi.initMidi()} active={midiState.isEnabled}>{text}</PanelButton>
      {midiState.isEnabled && (
        <div className="space-y-2 text-xs text-red-300">
          <div className="text-green-400">✓ Connected: {midiState.devices.length} device(s)</div>
          {midiState.devices.map((d) => (
            <div key={d.id}>{d.name}</div>
          ))}
          {midiState.learningParameter !== null ? (
            <div className="rounded border border-yellow-400 bg-yellow-400/10 p-2 text-yellow-300" data-testid="midi-learning">
              Learning: {midiState.learningParameter}
              <br />
              Move a control now...
            </div>
          ) : (
            midiState.unmappedControl !== null && (
              <div className="animate-pulse rounded border border-orange-500 bg-orange-500/10 p-2 text-orange-300" data-testid="midi-unmapped">
                <div className="flex items-center justify-between">
                  <span>Unmapped: {midiState.unmappedControl.type.toUpperCase()} {midiState.unmappedControl.control}</span>
                  <button type="button" onClick={midi.clearUnmappedNotification}>✕</button>
                </div>
                <div className="text-[10px]">Click a MIDI learn button to map</div>
              </div>
            )
          )}
          <button type="button" className="text-[10px] underline" onClick={openResetMidiDialog}>Reset MIDI Mappings</button>
        </div>
      )}
    </PanelSection>
  );
}
