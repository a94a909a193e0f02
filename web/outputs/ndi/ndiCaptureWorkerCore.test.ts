import { describe, expect, it, vi } from 'vitest';
import { socketFactory } from '../../testing/fakeSocket';
import { NdiCaptureWorkerCore } from './ndiCaptureWorkerCore';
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
  const all: { message: NdiFromWorker; transfer?: Transferable[] }[] = [];
  // What the page is told, less the socket's reports (see `socketReports`).
  const posted: typeof all = [];
  const canvases: FakeCanvas[] = [];
  const sockets = socketFactory();
  const core = new NdiCaptureWorkerCore({
    post: (message, transfer) => {
      all.push({ message, transfer });
      if (message.type !== 'socket') posted.push({ message, transfer });
    },
    createSocket: sockets.open,
    createCanvas: (w, h) => {
      const c = new FakeCanvas(w, h, withContext);
      canvases.push(c);
      return c as unknown as OffscreenCanvas;
    },
    now: () => 0,
  });
  const bitmap = () => ({ close: vi.fn() }) as unknown as ImageBitmap & { close: ReturnType<typeof vi.fn> };
  const socketReports = () => all.filter((p) => p.message.type === 'socket').map((p) => p.message);
  /** Initialised at `width` x `height`, its socket open. */
  const ready = (width: number, height: number) => {
    core.handle({ type: 'init', data: { width, height, frameRate: 60 } });
    sockets.last().open();
  };
  /** The frame messages that went out on the worker's socket. */
  const sent = () => sockets.last().frames;
  return { core, posted, canvases, bitmap, sockets, socketReports, ready, sent };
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

function pixelsOf(message: Uint8Array) {
  return message.subarray(9);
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

  it('sends each frame message on a socket of its own, tells the page what went and how backed up it is, and closes it on stop', () => {
    const { core, posted, sockets, socketReports, sent } = setup();
    core.handle({ type: 'init', data: { width: 4, height: 2, frameRate: 60 } });
    expect(sockets.sockets.map((s) => s.url)).toEqual(['ws://localhost:9900']);
    // Converted before the socket is open: nowhere to go.
    core.handle({ type: 'frame', data: { ...readBack(4, 2), overlay: null } });
    expect(frameData(posted[1])).toMatchObject({ sent: false, open: false, bufferedAmount: 0 });
    sockets.last().open();
    expect(socketReports()).toEqual([{ type: 'socket', open: true, bufferedAmount: 0 }]);

    core.handle({ type: 'frame', data: { ...readBack(4, 2), overlay: null } });
    expect(frameData(posted[2])).toMatchObject({ sent: true, open: true, bufferedAmount: 0 });
    sockets.last().bufferedAmount = 2 * 16 + 1; // more than two 4 x 2 UYVY frames unsent
    core.handle({ type: 'frame', data: { ...readBack(4, 2), overlay: null } });
    expect(frameData(posted[3])).toMatchObject({ sent: false, open: true, bufferedAmount: 33 });
    expect(sent().length).toBe(1);
    expect(sockets.last().sent).toEqual([]); // frames only: configuration is the page's

    core.handle({ type: 'stop' });
    expect(sockets.last().readyState).toBe(3);
    expect(posted.at(-1)!.message).toEqual({ type: 'stopped' });
    expect(sockets.sockets.length).toBe(1);
  });

  it('converts a bitmap to a UYVY frame message at the output size', () => {
    const { core, posted, bitmap, ready, sent } = setup();
    ready(4, 2);
    expect(posted[0].message).toEqual({ type: 'ready', format: 'uyvy' });
    const b = bitmap();
    core.handle({ type: 'frame', data: { bitmap: b, overlay: null } });
    expect(b.close).toHaveBeenCalled();
    const reply = frameData(posted[1]);
    expect([reply.format, reply.width, reply.height, reply.sent]).toEqual(['uyvy', 4, 2, true]);
    expect(sent()[0].length).toBe(9 + 16);
    expect([...sent()[0].subarray(0, 9)]).toEqual([2, 4, 0, 0, 0, 2, 0, 0, 0]);
    expect([...pixelsOf(sent()[0])]).toEqual(Array.from({ length: 4 }, () => RED_UYVY).flat());
    expect(posted[1].transfer).toEqual([]);

    core.handle({ type: 'config', data: { width: 6, height: 0 } });
    core.handle({ type: 'frame', data: { bitmap: bitmap(), overlay: null } });
    const resized = frameData(posted[2]);
    expect([resized.width, resized.height, sent()[1].length]).toEqual([6, 2, 9 + 24]);
    core.handle({ type: 'stop' });
    expect(posted[3].message).toEqual({ type: 'stopped' });
  });

  it('converts read-back pixels at the output size and hands their buffer back', () => {
    const { core, posted, canvases, ready, sent } = setup();
    ready(4, 2);
    const read = readBack(2, 1); // scaled up to 4 x 2
    core.handle({ type: 'frame', data: { ...read, overlay: null } });
    const first = frameData(posted[1]);
    expect([...pixelsOf(sent()[0])]).toEqual(Array.from({ length: 4 }, () => RED_UYVY).flat());
    expect(first.pixels).toBe(read.pixels);
    expect(posted[1].transfer).toEqual([read.pixels]);
    expect(canvases[0].calls).toEqual([]); // no drawing and no read-back in the worker
    // The next frame, in another colour, goes out whole in its own colour.
    core.handle({ type: 'frame', data: { ...readBack(4, 2, 0xffffffff), overlay: null } });
    expect(new Set(pixelsOf(sent()[1]))).toEqual(new Set([128, 235]));
  });

  it('draws an overlay once, lays it over every later frame, and reads nothing back for an empty one', () => {
    const { core, canvases, ready, sent } = setup();
    ready(1920, 1080);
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
    const centre = (message: Uint8Array) => [...pixelsOf(message).subarray((540 * 1920 + 960) * 2, (540 * 1920 + 960) * 2 + 4)];
    expect(centre(sent()[0])).toEqual(WHITE_THEN_RED);
    core.handle({ type: 'frame', data: { ...readBack(1920, 1080), overlay: null } });
    expect(centre(sent()[1])).toEqual(WHITE_THEN_RED);
    expect(overlay.calls.length).toBe(6); // laid over from the kept layer, not drawn again
    core.redrawOverlay(); // the title's font arrived
    expect(overlay.calls.slice(6)).toEqual(overlay.calls.slice(0, 6));

    // An artist without a title is not drawn, and an overlay with nothing to draw is not read back.
    overlay.calls.length = 0;
    core.handle({ type: 'frame', data: { ...readBack(1920, 1080), overlay: { trackTitle: null, trackArtist: 'Solo', trackBpm: null, notification: null } } });
    expect(overlay.calls).toEqual(['clear']);
    expect(centre(sent()[2])).toEqual(RED_UYVY);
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
