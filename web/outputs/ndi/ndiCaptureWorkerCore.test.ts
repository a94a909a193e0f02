import { describe, expect, it, vi } from 'vitest';
import { NdiCaptureWorkerCore } from './ndiCaptureWorkerCore';
import type { NdiFromWorker } from './ndiTypes';

// A 2D surface that records what is drawn and reads back one flat colour.
class FakeCanvas {
  calls: string[] = [];
  constructor(public width: number, public height: number, private readonly withContext = true) {}
  getContext() {
    if (!this.withContext) return null;
    const calls = this.calls;
    const canvas = this;
    return {
      font: '',
      fillStyle: '',
      textAlign: '',
      textBaseline: '',
      clearRect: () => calls.push('clear'),
      drawImage: (src: unknown) => calls.push(src instanceof FakeCanvas ? 'drawOverlay' : 'drawBitmap'),
      fillText(text: string, x: number, y: number) {
        calls.push(`text ${this.fillStyle} ${this.font} ${text} ${x},${y}`);
      },
      getImageData: (_x: number, _y: number, w: number, h: number) => {
        calls.push('read');
        const data = new Uint8ClampedArray(w * h * 4);
        new Uint32Array(data.buffer).fill(0xff0000ff); // opaque red, little-endian
        expect([w, h]).toEqual([canvas.width, canvas.height]);
        return { data };
      },
    };
  }
}

function setup(withContext = true) {
  const posted: { message: NdiFromWorker; transfer?: Transferable[] }[] = [];
  const canvases: FakeCanvas[] = [];
  const core = new NdiCaptureWorkerCore({
    post: (message, transfer) => posted.push({ message, transfer }),
    createCanvas: (w, h) => {
      const c = new FakeCanvas(w, h, withContext);
      canvases.push(c);
      return c as unknown as OffscreenCanvas;
    },
    now: () => 0,
  });
  const bitmap = () => ({ close: vi.fn() }) as unknown as ImageBitmap & { close: ReturnType<typeof vi.fn> };
  return { core, posted, canvases, bitmap };
}

describe('NdiCaptureWorkerCore', () => {
  it('reports a missing context and refuses frames until ready, closing their bitmaps', () => {
    const { core, posted, bitmap } = setup(false);
    const early = bitmap();
    core.handle({ type: 'frame', data: { bitmap: early, overlay: null } });
    expect(early.close).toHaveBeenCalled();
    core.handle({ type: 'init', data: { width: 4, height: 2, frameRate: 60 } });
    expect(posted.map((p) => p.message)).toEqual([
      { type: 'error', error: 'Worker not ready' },
      { type: 'error', error: 'Failed to create 2D context' },
    ]);
  });

  it('converts each frame to UYVY at the output size and transfers the bytes', () => {
    const { core, posted, bitmap } = setup();
    core.handle({ type: 'init', data: { width: 4, height: 2, frameRate: 60 } });
    expect(posted[0].message).toEqual({ type: 'ready', format: 'uyvy' });
    const b = bitmap();
    core.handle({ type: 'frame', data: { bitmap: b, overlay: null } });
    expect(b.close).toHaveBeenCalled();
    const { message, transfer } = posted[1];
    if (message.type !== 'frameData') throw new Error(message.type);
    expect([message.format, message.width, message.height]).toEqual(['uyvy', 4, 2]);
    expect([...new Uint8Array(message.data)]).toEqual(Array.from({ length: 4 }, () => [90, 82, 240, 82]).flat());
    expect(transfer).toEqual([message.data]);

    core.handle({ type: 'config', data: { width: 6, height: 0 } });
    core.handle({ type: 'frame', data: { bitmap: bitmap(), overlay: null } });
    const resized = posted[2].message;
    expect(resized.type === 'frameData' && [resized.width, resized.height, resized.data.byteLength]).toEqual([6, 2, 24]);
    core.handle({ type: 'stop' });
    expect(posted[3].message).toEqual({ type: 'stopped' });
  });

  it('draws an overlay once and lays it over every later frame until the next one', () => {
    const { core, canvases, bitmap } = setup();
    core.handle({ type: 'init', data: { width: 1920, height: 1080, frameRate: 60 } });
    const [picture] = canvases;
    core.handle({ type: 'frame', data: { bitmap: bitmap(), overlay: null } });
    expect(picture.calls).toEqual(['drawBitmap', 'read']);

    core.handle({ type: 'frame', data: { bitmap: bitmap(), overlay: { trackTitle: 'Night Drive', trackArtist: 'Kavinsky', trackBpm: 120, notification: 'Theme: Neon' } } });
    const overlay = canvases[1];
    expect(overlay.calls).toEqual([
      'clear',
      'text #000000 bold 48px "Bebas Neue", Impact, sans-serif NIGHT DRIVE 1882,1042',
      'text #ffffff bold 48px "Bebas Neue", Impact, sans-serif NIGHT DRIVE 1880,1040',
      'text #cccccc 28px sans-serif KAVINSKY 1880,1072',
      'text #ff4444 bold 64px sans-serif THEME: NEON 960,540',
    ]);
    picture.calls.length = 0;
    core.handle({ type: 'frame', data: { bitmap: bitmap(), overlay: null } });
    expect(picture.calls).toEqual(['drawBitmap', 'drawOverlay', 'read']);
    expect(overlay.calls.length).toBe(5); // composited from the cache, not drawn again
    core.redrawOverlay(); // the title's font arrived
    expect(overlay.calls.slice(5)).toEqual(overlay.calls.slice(0, 5));
    overlay.calls.length = 5;

    // An artist without a title is not drawn; an empty overlay clears the cache.
    core.handle({ type: 'frame', data: { bitmap: bitmap(), overlay: { trackTitle: null, trackArtist: 'Solo', trackBpm: null, notification: null } } });
    expect(overlay.calls.slice(5)).toEqual(['clear']);
  });

  it('reports a failing read-back as an error and closes the bitmap', () => {
    const { core, posted, bitmap, canvases } = setup();
    core.handle({ type: 'init', data: { width: 3, height: 2, frameRate: 60 } });
    expect(canvases.length).toBe(1);
    const b = bitmap();
    core.handle({ type: 'frame', data: { bitmap: b, overlay: null } });
    expect(posted[1].message).toEqual({ type: 'error', error: 'UYVY needs an even width, got 3' });
    expect(b.close).toHaveBeenCalled();
  });
});
