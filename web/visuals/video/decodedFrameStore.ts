// Decoded frames waiting to be drawn, keyed by their timestamp in microseconds.
// A decoder hands out a limited pool of frames and stalls when they are not given back,
// so every frame that leaves this store for any reason is closed here.

export interface ClosableFrame {
  readonly timestamp: number;
  close(): void;
}

export class DecodedFrameStore<F extends ClosableFrame = VideoFrame> {
  private readonly frames = new Map<number, F>();

  get size(): number {
    return this.frames.size;
  }

  /** Stores a frame; one already held under the same timestamp is closed. */
  put(frame: F): void {
    const previous = this.frames.get(frame.timestamp);
    if (previous && previous !== frame) previous.close();
    this.frames.set(frame.timestamp, frame);
  }

  /** The frame nearest to `positionUs`; on a tie the one stored first. */
  nearest(positionUs: number): F | undefined {
    let best: F | undefined;
    let bestDistance = Infinity;
    for (const frame of this.frames.values()) {
      const distance = Math.abs(frame.timestamp - positionUs);
      if (distance < bestDistance) {
        best = frame;
        bestDistance = distance;
      }
    }
    return best;
  }

  /** Closes and removes every frame whose timestamp lies before `timestampUs`. */
  releaseBefore(timestampUs: number): void {
    for (const [ts, frame] of this.frames) {
      if (ts < timestampUs) {
        frame.close();
        this.frames.delete(ts);
      }
    }
  }

  clear(): void {
    for (const frame of this.frames.values()) frame.close();
    this.frames.clear();
  }
}
