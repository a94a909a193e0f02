import { describe, expect, it, vi } from 'vitest';
import { NdiCaptureWorkerCore } from './ndiCaptureWorkerCore';
import { NDI_MESSAGE_OFFSET } from './ndiFrameMessage';
import type { NdiFromWorker, NdiOverlay } from './ndiTypes';

const RED = 0xff0000ff; // opaque red as a little-endian RGBA word
const RED_UYVY = [90, 82, 240, 82];
// A pair of white (text) and red: chroma of their average (255, 127, 127).
const WHITE_THEN_RED = [109, 235, 184, 82];

// A 2D surface that records what is drawn and reads back one flat colour; an overlay surface
// reads back a white pixel where text was drawn (at the text's position).
class FakeCanvas {
  calls: string[] = [];
  texts: [number, number][] = [];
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
      clearRect: () => {
        calls.push('clear');
        canvas.texts = [];
      },
      drawImage: () => calls.push('drawBitmap'),
      fillText(text: string, x: number, y: number) {
        calls.push(`text ${this.fillStyle} ${this.font} ${text} ${x},${y}`);
        canvas.texts.push([Math.min(x, canvas.width - 1), Math.min(y, canvas.height - 1)]);
      },
      getImageData: (_x: number, _y: number, w: number, h: number) => {
        calls.push('read');
        expect([w, h]).toEqual([canvas.width, canvas.height]);
        const data = new Uint8ClampedArray(w * h * 4);
        const words = new Uint32Array(data.buffer);
        if (canvas.texts.length === 0 && canvas.calls[0] !== 'clear') words.fill(RED);
        for (const [x, y] of canvas.texts) words[y * w + x] = 0xffffffff;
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

/** A WebGL read-back of `width` x `height` in one colour. */
function readBack(width: number, height: number, word = RED) {
  const pixels = new ArrayBuffer(width * height * 4);
  new Uint32Array(pixels).fill(word);
  return { pixels, width, height, bottomUp: true };
}

function frameData(entry: { message: NdiFromWorker }) {
  if (entry.message.type !== 'frameData') throw new Error(`${entry.message.type}: ${JSON.stringify(entry.message)}`);
  return entry.message;
}

function pixelsOf(message: ReturnType<typeof frameData>) {
  return new Uint8Array(message.data, message.offset + 9, message.length - 9);
}

describe('NdiCaptureWorkerCore', () => {
  it('reports a missing context and refuses frames until ready, closing bitmaps and handing buffers back', () => {
    const { core, posted, bitmap } = setup(false);
    const early = bitmap();
    core.handle({ type: 'frame', data: { bitmap: early, overlay: null } });
    expect(early.close).toHaveBeenCalled();
    const read = readBack(2, 2);
    core.handle({ type: 'frame', data: { ...read, overlay: null } });
    core.handle({ type: 'init', data: { width: 4, height: 2, frameRate: 60 } });
    expect(posted.map((p) => p.message)).toEqual([
      { type: 'error', error: 'Worker not ready', pixels: undefined },
      { type: 'error', error: 'Worker not ready', pixels: read.pixels },
      { type: 'error', error: 'Failed to create 2D context' },
    ]);
    expect(posted[1].transfer).toEqual([read.pixels]);
  });

  it('converts a bitmap to a UYVY frame message at the output size and transfers it', () => {
    const { core, posted, bitmap } = setup();
    core.handle({ type: 'init', data: { width: 4, height: 2, frameRate: 60 } });
    expect(posted[0].message).toEqual({ type: 'ready', format: 'uyvy' });
    const b = bitmap();
    core.handle({ type: 'frame', data: { bitmap: b, overlay: null } });
    expect(b.close).toHaveBeenCalled();
    const message = frameData(posted[1]);
    expect([message.format, message.width, message.height, message.offset, message.length]).toEqual(['uyvy', 4, 2, NDI_MESSAGE_OFFSET, 9 + 16]);
    expect([...new Uint8Array(message.data, message.offset, 9)]).toEqual([2, 4, 0, 0, 0, 2, 0, 0, 0]);
    expect([...pixelsOf(message)]).toEqual(Array.from({ length: 4 }, () => RED_UYVY).flat());
    expect(posted[1].transfer).toEqual([message.data]);

    core.handle({ type: 'config', data: { width: 6, height: 0 } });
    core.handle({ type: 'frame', data: { bitmap: bitmap(), overlay: null } });
    const resized = frameData(posted[2]);
    expect([resized.width, resized.height, resized.length]).toEqual([6, 2, 9 + 24]);
    core.handle({ type: 'stop' });
    expect(posted[3].message).toEqual({ type: 'stopped' });
  });

  it('converts read-back pixels at the output size, hands their buffer back and reuses returned message buffers', () => {
    const { core, posted, canvases } = setup();
    core.handle({ type: 'init', data: { width: 4, height: 2, frameRate: 60 } });
    const read = readBack(2, 1); // scaled up to 4 x 2
    core.handle({ type: 'frame', data: { ...read, overlay: null } });
    const first = frameData(posted[1]);
    expect([...pixelsOf(first)]).toEqual(Array.from({ length: 4 }, () => RED_UYVY).flat());
    expect(first.pixels).toBe(read.pixels);
    expect(posted[1].transfer).toEqual([first.data, read.pixels]);
    expect(canvases[0].calls).toEqual([]); // no drawing and no read-back in the worker

    // The page sends the message and returns its buffer: the next frame is written into it.
    core.handle({ type: 'buffer', data: first.data });
    core.handle({ type: 'frame', data: { ...readBack(4, 2), overlay: null } });
    expect(frameData(posted[2]).data).toBe(first.data);
    // Without a returned buffer a new one is made.
    core.handle({ type: 'frame', data: { ...readBack(4, 2), overlay: null } });
    expect(frameData(posted[3]).data).not.toBe(first.data);
    // A buffer of another output size is not used again.
    core.handle({ type: 'buffer', data: new ArrayBuffer(5) });
    core.handle({ type: 'frame', data: { ...readBack(4, 2), overlay: null } });
    expect(frameData(posted[4]).data.byteLength).toBe(first.data.byteLength);
  });

  it('draws an overlay once, lays it over every later frame, and reads nothing back for an empty one', () => {
    const { core, posted, canvases } = setup();
    core.handle({ type: 'init', data: { width: 1920, height: 1080, frameRate: 60 } });
    const night: NdiOverlay = { trackTitle: 'Night Drive', trackArtist: 'Kavinsky', trackBpm: 120, notification: 'Theme: Neon' };
    core.handle({ type: 'frame', data: { ...readBack(1920, 1080), overlay: night } });
    const overlay = canvases[1];
    expect(overlay.calls).toEqual([
      'clear',
      'text #000000 bold 48px "Bebas Neue", Impact, sans-serif NIGHT DRIVE 1882,1042',
      'text #ffffff bold 48px "Bebas Neue", Impact, sans-serif NIGHT DRIVE 1880,1040',
      'text #cccccc 28px sans-serif KAVINSKY 1880,1072',
      'text #ff4444 bold 64px sans-serif THEME: NEON 960,540',
      'read',
    ]);
    // The white text pixel at the centre shows in this frame and in the next, which carries no overlay.
    const centre = (entry: (typeof posted)[number]) => [...pixelsOf(frameData(entry)).subarray((540 * 1920 + 960) * 2, (540 * 1920 + 960) * 2 + 4)];
    expect(centre(posted[1])).toEqual(WHITE_THEN_RED);
    core.handle({ type: 'frame', data: { ...readBack(1920, 1080), overlay: null } });
    expect(centre(posted[2])).toEqual(WHITE_THEN_RED);
    expect(overlay.calls.length).toBe(6); // laid over from the kept layer, not drawn again
    core.redrawOverlay(); // the title's font arrived
    expect(overlay.calls.slice(6)).toEqual(overlay.calls.slice(0, 6));

    // An artist without a title is not drawn, and an overlay with nothing to draw is not read back.
    overlay.calls.length = 0;
    core.handle({ type: 'frame', data: { ...readBack(1920, 1080), overlay: { trackTitle: null, trackArtist: 'Solo', trackBpm: null, notification: null } } });
    expect(overlay.calls).toEqual(['clear']);
    expect(centre(posted[3])).toEqual(RED_UYVY);
  });

  it('reports a picture it cannot convert as an error, handing the buffer back', () => {
    const { core, posted, bitmap } = setup();
    core.handle({ type: 'init', data: { width: 3, height: 2, frameRate: 60 } });
    const b = bitmap();
    core.handle({ type: 'frame', data: { bitmap: b, overlay: null } });
    expect(posted[1].message).toEqual({ type: 'error', error: 'UYVY needs an even width, got 3', pixels: undefined });
    expect(b.close).toHaveBeenCalled();
    const read = readBack(3, 2);
    core.handle({ type: 'frame', data: { ...read, overlay: null } });
    expect(posted[2].message).toEqual({ type: 'error', error: 'UYVY needs an even width, got 3', pixels: read.pixels });
  });
});
