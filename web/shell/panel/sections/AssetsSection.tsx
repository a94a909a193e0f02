import { FileUploadField } from '../../../ui/FileUploadField';
import { PanelSection } from '../../../ui/PanelSection';
import { ParamSlider } from '../../../ui/ParamSlider';
import { ParamToggle } from '../../../ui/ParamToggle';
import { labelClass } from '../../../ui/fieldStyles';
import { learnProps, type ControlPanelProps, type LearnTarget } from '../panelProps';
import { NumberField } from '../../../ui/NumberField';
import { CommitField } from '../../../ui/CommitField';

const POSITION = [
  ['X', 'modelXPosition'],
  ['Y', 'modelYPosition'],
  ['Z', 'modelZPosition'],
] as const;
const ROTATION = [
  ['RX', 'modelRotationX'],
  ['RY', 'modelRotationY'],
  ['RZ', 'modelRotationZ'],
] as const;

export function AssetsSection({ props, learn }: { props: ControlPanelProps; learn: LearnTarget }) {
  const { params, setParam } = props;
  const hasModel = params.modelUrl !== null && params.modelUrl !== '';
  const inFront = params.layerOrder.model > params.layerOrder.video;
  return (
    <PanelSection title="Assets" icon="📦">
      <label className={labelClass}>
        Model URL (GLB/GLTF)
        {/* Every prefix of an address is an address too ("/", "/h", "huge.glb?n=8"): the model
            loads only once the address is finished. */}
        <CommitField type="url" placeholder="https://example.com/model.glb" value={params.modelUrl ?? ''}
          onCommit={(text) => setParam('modelUrl', text === '' ? null : text)} />
      </label>
      {hasModel && (
        <button type="button" className="text-[10px] text-red-400 underline" onClick={() => setParam('modelUrl', null)}>
          Clear Model
        </button>
      )}
      <FileUploadField label="Or Upload Model (GLB/GLTF)" accept=".glb,.gltf" onUpload={(url) => setParam('modelUrl', url)} />
      {hasModel && (
        <>
          <ParamSlider label="Size" value={params.modelScale} min={0.1} max={50} step={0.1}
            onChange={(v) => setParam('modelScale', v)} {...learnProps(learn, 'modelScale')} />
          <ParamSlider label="Visibility" value={params.modelVisibility} min={0} max={1} step={0.01}
            onChange={(v) => setParam('modelVisibility', v)} {...learnProps(learn, 'modelVisibility')} />
          <div className={labelClass}>Position</div>
          <div className="grid grid-cols-3 gap-1">
            {POSITION.map(([placeholder, key]) => (
              <NumberField key={key} placeholder={placeholder} value={params[key]} onChange={(v) => setParam(key, v)} />
            ))}
          </div>
          <div className={labelClass}>Rotation</div>
          <div className="grid grid-cols-3 gap-1">
            {ROTATION.map(([placeholder, key]) => (
              <NumberField key={key} placeholder={placeholder} value={params[key]} onChange={(v) => setParam(key, v)} />
            ))}
          </div>
          <ParamToggle label="Model In Front of Video" checked={inFront}
            onChange={(on) => setParam('layerOrder', { ...params.layerOrder, model: on ? 1000 : -500 })}
            {...learnProps(learn, 'modelInFront')} />
          <ParamToggle label="Model Travel" checked={params.modelTravel}
            onChange={(v) => setParam('modelTravel', v)} {...learnProps(learn, 'modelTravel')} />
        </>
      )}
    </PanelSection>
  );
}
