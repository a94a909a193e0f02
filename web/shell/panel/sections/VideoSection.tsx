import type { VideoRecord } from '../../../library/records';
import { canonicalVideoAddress, libraryVideoAddress } from '../../../visuals/video/libraryAddress';
import { LearnButton } from '../../../ui/LearnButton';
import { PanelSection } from '../../../ui/PanelSection';
import { ParamSlider } from '../../../ui/ParamSlider';
import { ParamToggle } from '../../../ui/ParamToggle';
import { fieldClass } from '../../../ui/fieldStyles';
import { alwaysLearn, learnProps, type ControlPanelProps, type LearnTarget } from '../panelProps';

const TRANSPORT_LEARN = [
  ['◄●', 'videoPrev'],
  ['●►', 'videoNext'],
  ['●■', 'videoStop'],
  ['●▶', 'videoPlay'],
] as const;

function titleCase(name: string): string {
  return name.replace(/\b\w/g, (c) => c.toUpperCase());
}

function capitalised(name: string): string {
  return name.charAt(0).toUpperCase() + name.slice(1);
}

export function VideoSection({ props, learn }: { props: ControlPanelProps; learn: LearnTarget }) {
  const { params, setParam, library, selectVideoByUrl } = props;
  const { videoRoot, videoFolders, selectedFolder, setSelectedFolder, visibleVideos, libraryLoading } = library;
  const option = (v: VideoRecord) => (
    <option key={v.id} value={libraryVideoAddress(videoRoot, v.path)}>{v.displayName}</option>
  );
  return (
    <PanelSection title="Video" icon="🎬">
      {videoFolders.length > 1 && (
        <div className="flex flex-wrap gap-1" data-testid="folder-filter">
          {[null, ...videoFolders].map((folder) => (
            <button key={folder ?? '*all'} type="button" data-selected={selectedFolder === folder}
              onClick={() => setSelectedFolder(folder)}
              className={`rounded border px-2 text-[10px] ${selectedFolder === folder ? 'border-red-400 bg-red-700 text-black' : 'border-red-800 text-red-400'}`}>
              {folder === null ? 'All' : folder === '' ? 'Main' : titleCase(folder)}
            </button>
          ))}
        </div>
      )}
      <select className={fieldClass} aria-label="Video" value={params.videoUrl ? canonicalVideoAddress(params.videoUrl, videoRoot) : ''}
        onChange={(event) => selectVideoByUrl(event.target.value === '' ? null : event.target.value)}>
        <option value="">-- No Video --</option>
        {libraryLoading ? (
          <option disabled>Loading...</option>
        ) : (
          <>
            {visibleVideos.filter((v) => v.folder === '').map(option)}
            {videoFolders
              .filter((f) => f !== '')
              .map((folder) => {
                const videos = visibleVideos.filter((v) => v.folder === folder);
                return videos.length === 0 ? null : (
                  <optgroup key={folder} label={capitalised(folder)}>{videos.map(option)}</optgroup>
                );
              })}
          </>
        )}
      </select>
      <div className="flex gap-1">
        {TRANSPORT_LEARN.map(([label, parameter]) => (
          <LearnButton key={parameter} label={label} title={`MIDI Learn: ${parameter}`}
            active={learn.learning === parameter} onClick={alwaysLearn(learn, parameter)} />
        ))}
      </div>
      <ParamToggle label="Holographic Effect" checked={params.holographicEnabled}
        onChange={(v) => setParam('holographicEnabled', v)} {...learnProps(learn, 'holographicEnabled')} />
      {params.holographicEnabled && (
        <ParamSlider label="Holographic Intensity" value={params.holographicIntensity} min={0} max={2} step={0.01}
          onChange={(v) => setParam('holographicIntensity', v)} {...learnProps(learn, 'holographicIntensity')} />
      )}
      <ParamSlider label="Video Visibility" value={params.videoVisibility} min={0} max={1} step={0.01}
        onChange={(v) => setParam('videoVisibility', v)} {...learnProps(learn, 'videoVisibility')} />
      <ParamSlider label="Video Size" value={params.videoScale} min={0} max={10} step={0.1}
        onChange={(v) => setParam('videoScale', v)} {...learnProps(learn, 'videoScale')} />
      <ParamSlider label="Video Width" value={params.videoWidthScale} min={0.5} max={5} step={0.1}
        onChange={(v) => setParam('videoWidthScale', v)} {...learnProps(learn, 'videoWidthScale')} />
      <ParamSlider label="Video Height" value={params.videoHeightScale} min={0.5} max={5} step={0.1}
        onChange={(v) => setParam('videoHeightScale', v)} {...learnProps(learn, 'videoHeightScale')} />
      {params.shaderMode === 'ledWall' && (
        <ParamSlider label="Edge Softness" value={params.videoEdgeSoftness} min={0} max={1} step={0.01}
          onChange={(v) => setParam('videoEdgeSoftness', v)} {...learnProps(learn, 'videoEdgeSoftness')} />
      )}
    </PanelSection>
  );
}
