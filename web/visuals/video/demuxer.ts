// The part of an MP4 demuxer the player uses. The real one wraps mp4box; tests give their own.

export interface DemuxedTrack {
  id: number;
  type?: string;
  codec: string;
  timescale: number;
  width: number;
  height: number;
}

export interface DemuxedMovie {
  duration: number;
  timescale: number;
  tracks: DemuxedTrack[];
}

export interface DemuxedSample {
  dts: number;
  cts: number;
  duration: number;
  is_sync: boolean;
  data?: Uint8Array;
}

export interface DemuxerFile {
  onReady?: (movie: DemuxedMovie) => void;
  onError?: (module: string, message: string) => void;
  onSamples?: (trackId: number, user: unknown, samples: DemuxedSample[]) => void;
  /** Hands over the whole file, starting at file offset 0. */
  appendFile(buffer: ArrayBuffer): void;
  flush(): void;
  setExtractionOptions(trackId: number, user: unknown, options: { nbSamples: number }): void;
  start(): void;
  stop(): void;
  /** The track's decoder configuration record (avcC, else hvcC) without its box header. */
  codecDescription(trackId: number): Uint8Array | undefined;
}

export interface DemuxerModule {
  createFile(): DemuxerFile;
}

/** Prefix of every creation failure that the demuxer reports. */
export const DEMUXER_ERROR_PREFIX = 'MP4Box error';
