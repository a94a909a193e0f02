import { createFile, DataStream, MP4BoxBuffer, Endianness, type Movie } from 'mp4box';
import type { DemuxedMovie, DemuxedSample, DemuxerFile, DemuxerModule } from './demuxer';

// mp4box behind the player's demuxer interface. Imported only through the player's
// on-demand import, so it never weighs on the first page load.

interface ConfigBox {
  write(stream: DataStream): void;
}
interface SampleEntryLike {
  avcC?: ConfigBox;
  hvcC?: ConfigBox;
}

function boxPayload(box: ConfigBox): Uint8Array {
  const stream = new DataStream(undefined, 0, Endianness.BIG_ENDIAN);
  box.write(stream);
  // The decoder wants the record itself: skip the 8-byte size and type header.
  return new Uint8Array(stream.buffer as ArrayBuffer, 8);
}

function movieOf(info: Movie): DemuxedMovie {
  return {
    duration: info.duration,
    timescale: info.timescale,
    tracks: info.tracks.map((t) => ({
      id: t.id,
      type: t.type ?? (t.video ? 'video' : undefined),
      codec: t.codec,
      timescale: t.timescale,
      width: t.video?.width ?? t.track_width,
      height: t.video?.height ?? t.track_height,
    })),
  };
}

function wrap(): DemuxerFile {
  // Keep the media data: samples are extracted only after the header has been read and the
  // decoder configured, by which time the demuxer would otherwise have dropped it.
  const file = createFile(true);
  const adapter: DemuxerFile = {
    appendFile(buffer) {
      file.appendBuffer(MP4BoxBuffer.fromArrayBuffer(buffer, 0), true);
    },
    flush: () => file.flush(),
    setExtractionOptions: (id, user, options) => file.setExtractionOptions(id, user, options),
    start: () => file.start(),
    stop: () => file.stop(),
    codecDescription(trackId) {
      const trak = file.getTrackById(trackId);
      const entries = (trak?.mdia?.minf?.stbl?.stsd?.entries ?? []) as unknown as SampleEntryLike[];
      for (const entry of entries) {
        const box = entry.avcC ?? entry.hvcC;
        if (box) return boxPayload(box);
      }
      return undefined;
    },
  };
  file.onReady = (info) => adapter.onReady?.(movieOf(info));
  file.onError = (module, message) => adapter.onError?.(module, message);
  file.onSamples = (id, user, samples) => adapter.onSamples?.(id, user, samples as unknown as DemuxedSample[]);
  return adapter;
}

export const mp4boxDemuxer: DemuxerModule = { createFile: wrap };
