import { describe, expect, it } from 'vitest';
import { PlaneCopier, planeLayout, planesByteLength, type CopyableFrame, type VideoPlanes } from './videoPlanes';

describe('planeLayout', () => {
  it.each([
    // format, width, height → [stride, width, height] per plane
    ['I420', 1280, 720, [[1280, 1280, 720], [640, 640, 360], [640, 640, 360]]],
    ['I420', 17, 9, [[20, 17, 9], [12, 9, 5], [12, 9, 5]]],
    ['NV12', 17, 9, [[20, 17, 9], [20, 9, 5]]],
    ['NV12', 6, 2, [[8, 6, 2], [8, 3, 1]]],
  ] as const)('%s %dx%d rounds chroma up and pads rows to 4 bytes', (format, w, h, expected) => {
    const planes = planeLayout(format, w, h);
    expect(planes.map((p) => [p.stride, p.width, p.height])).toEqual(expected);
    // Planes follow each other without overlap.
    for (let i = 1; i < planes.length; i++) {
      expect(planes[i].offset).toBe(planes[i - 1].offset + planes[i - 1].stride * planes[i - 1].height);
    }
    expect(planesByteLength(planes)).toBe(planes.at(-1)!.offset + planes.at(-1)!.stride * planes.at(-1)!.height);
  });
});

// A frame whose copy finishes when the test says so; it fills the buffer with its own tag.
class FakeFrame implements CopyableFrame {
  static all: FakeFrame[] = [];
  closes = 0;
  copies: { dest: Uint8Array; finish(): void; fail(e: Error): void }[] = [];
  visibleRect: { width: number; height: number };
  colorSpace = { matrix: 'bt709', fullRange: false };
  constructor(
    readonly tag: number,
    readonly format: string | null = 'I420',
    width = 8,
    height = 4,
    private readonly root: FakeFrame | null = null,
  ) {
    this.visibleRect = { width, height };
    FakeFrame.all.push(this);
  }
  clone(): FakeFrame {
    const r = this.root ?? this;
    return new FakeFrame(this.tag, this.format, this.visibleRect.width, this.visibleRect.height, r);
  }
  copyTo(dest: Uint8Array): Promise<unknown> {
    return new Promise((resolve, reject) => {
      (this.root ?? this).copies.push({
        dest,
        finish: () => {
          dest.fill(this.tag);
          resolve(undefined);
        },
        fail: reject,
      });
    });
  }
  close() {
    this.closes++;
  }
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('PlaneCopier', () => {
  it('alternates two reused buffers, never writing into the published one', async () => {
    FakeFrame.all = [];
    const published: VideoPlanes[] = [];
    const copier = new PlaneCopier((p) => published.push(p));
    const buffers = new Set<Uint8Array>();
    for (let tag = 1; tag <= 6; tag++) {
      const frame = new FakeFrame(tag);
      expect(copier.offer(frame)).toBe(true);
      const copy = frame.copies[0];
      buffers.add(copy.dest);
      if (copier.published) expect(copy.dest).not.toBe(copier.published.data);
      copy.finish();
      await settle();
      expect(copier.published!.data[0]).toBe(tag);
      expect(copier.published!.version).toBe(tag);
    }
    expect(buffers.size).toBe(2);
    expect(published).toHaveLength(6);
    expect(published[0].colourSpace).toEqual({ matrix: 'bt709', fullRange: false });
  });

  it('copies one frame at a time, keeps only the newest waiting one and closes every clone once', async () => {
    FakeFrame.all = [];
    const published: number[] = [];
    const copier = new PlaneCopier((p) => published.push(p.data[0]));
    const [a, b, c] = [new FakeFrame(1), new FakeFrame(2), new FakeFrame(3)];
    copier.offer(a);
    copier.offer(b);
    copier.offer(c);
    expect(b.copies).toHaveLength(0);
    a.copies[0].finish();
    await settle();
    expect(b.copies).toHaveLength(0);
    c.copies[0].finish();
    await settle();
    expect(published).toEqual([1, 3]);
    // The caller's own frames are never closed by the copier; each clone exactly once.
    expect([a, b, c].map((f) => f.closes)).toEqual([0, 0, 0]);
    expect(FakeFrame.all.filter((f) => ![a, b, c].includes(f)).map((f) => f.closes)).toEqual([1, 1, 1]);
  });

  it('refuses formats without a plane path and reports a failed copy', async () => {
    const errors: Error[] = [];
    const copier = new PlaneCopier(() => undefined, (e) => errors.push(e));
    expect(copier.offer(new FakeFrame(1, 'BGRA'))).toBe(false);
    const frame = new FakeFrame(2);
    copier.offer(frame);
    frame.copies[0].fail(new Error('copy failed'));
    await settle();
    expect(errors.map((e) => e.message)).toEqual(['copy failed']);
    expect(copier.published).toBeNull();
    // The copier is free again after a failure.
    const next = new FakeFrame(3);
    copier.offer(next);
    next.copies[0].finish();
    await settle();
    expect(copier.published!.data[0]).toBe(3);
  });

  it('gives a new size its own buffers and drops a copy finished after dispose', async () => {
    const copier = new PlaneCopier(() => undefined);
    const small = new FakeFrame(1, 'NV12', 8, 4);
    copier.offer(small);
    small.copies[0].finish();
    await settle();
    const big = new FakeFrame(2, 'NV12', 16, 8);
    copier.offer(big);
    expect(big.copies[0].dest.length).toBe(planesByteLength(planeLayout('NV12', 16, 8)));
    copier.dispose();
    big.copies[0].finish();
    await settle();
    expect(copier.published?.width).not.toBe(16);
  });
});
