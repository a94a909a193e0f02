import { ActionsSection } from './sections/ActionsSection';
import { AssetsSection } from './sections/AssetsSection';
import { AudioSection } from './sections/AudioSection';
import { CamerasSection } from './sections/CamerasSection';
import { GraphicsSection } from './sections/GraphicsSection';
import { MidiSection } from './sections/MidiSection';
import { PhysicsSection } from './sections/PhysicsSection';
import { PositionSection } from './sections/PositionSection';
import { ReactivitySection } from './sections/ReactivitySection';
import { ThemeSection } from './sections/ThemeSection';
import { VideoSection } from './sections/VideoSection';
import type { ControlPanelProps, LearnTarget } from './panelProps';

/** The settings column over the scene; it stays mounted while hidden or collapsed. */
export function ControlPanel(props: ControlPanelProps) {
  const { uiVisible, panelCollapsed, isNativeHost, currentVersion, midi } = props;
  const learn: LearnTarget = {
    enabled: midi.midiState.isEnabled,
    learning: midi.learningParameter,
    start: midi.startLearn,
  };
  // Near-opaque and without a backdrop blur: the web view would blur the live canvas under the
  // panel in software on every frame. For the same reason the rounded, shadowed frame does not
  // scroll itself: compositing a scrolled layer clipped to rounded corners over the live picture
  // costs about a tenth of the frame rate there; clipped to a plain box it costs little.
  return (
    <aside
      data-testid="control-panel"
      data-collapsed={panelCollapsed}
      className={`fixed left-3 top-3 z-40 rounded-lg border border-red-900 bg-black/95 shadow-2xl transition-all duration-200 ease-out ${
        isNativeHost ? 'w-96' : 'w-72'
      }`}
      style={{
        opacity: uiVisible ? 1 : 0,
        pointerEvents: uiVisible ? 'auto' : 'none',
        transform: panelCollapsed ? 'translateX(calc(-100% - 0.75rem))' : 'none',
      }}
    >
      <div className={`scrollbar-hide max-h-[calc(95vh-2px)] overflow-y-auto ${isNativeHost ? 'p-5' : 'p-4'}`}>
      <header className="mb-2 border-b border-red-700 pb-2 text-center font-bold uppercase text-red-500">
        SIVRA <span className="font-normal text-red-800">by Tavrilume</span>
        {currentVersion !== '' && <span className="ml-1 text-[10px] text-red-950">v{currentVersion}</span>}
      </header>
      <AudioSection props={props} learn={learn} />
      <ReactivitySection props={props} learn={learn} />
      <MidiSection props={props} />
      {props.lightingSection}
      {props.ndiSection}
      <GraphicsSection props={props} />
      <ThemeSection props={props} learn={learn} />
      <VideoSection props={props} learn={learn} />
      <AssetsSection props={props} learn={learn} />
      <PositionSection props={props} learn={learn} />
      <CamerasSection props={props} learn={learn} />
      <PhysicsSection props={props} learn={learn} />
      <ActionsSection props={props} learn={learn} />
      </div>
    </aside>
  );
}
