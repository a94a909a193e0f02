// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createFakeHost } from '../../testing/fakeHost';
import { flush, renderHook, type HookHandle } from '../../testing/renderHook';
import type { NdiFromWorker, NdiToWorker } from './ndiTypes';
import { ndiStreamCaption, useNdiOutput, type NdiOutput, type NdiOutputDeps } from './useNdiOutput';
import { webglCanvasReader, type NdiCanvasReader } from './webglCanvasReader';

class FakeSocket {
  static made: FakeSocket[] = [];
  readyState = 0;
  bufferedAmount = 0;
  binaryType = 'blob';
  sent: (string | Uint8Array)[] = [];
  onopen: (() => void) | null = null;
  onclose: (() => void) | null = null;
  onmessage: ((e: { data: unknown }) => void) | null = null;
  constructor(readonly url: string) {
    FakeSocket.made.push(this);
  }
  send(data: string | Uint8Array) {
    this.sent.push(typeof data === 'string' ? data : new Uint8Array(data));
  }
  close() {
    this.readyState = 3;
  }
  open() {
    this.readyState = 1;
    this.onopen?.();
  }
  fail() {
    this.readyState = 3;
    this.onclose?.();
  }
  status(fields: object) {
    this.onmessage?.({ data: JSON.stringify({ type: 'status', ...fields }) });
  }
  frames() {
    return this.sent.filter((m): m is Uint8Array => typeof m !== 'string');
  }
}

class FakeWorker {
  posted: NdiToWorker[] = [];
  transfers: Transferable[][] = [];
  terminated = false;
  onmessage: ((e: MessageEvent<NdiFromWorker>) => void) | null = null;
  onerror: (() => void) | null = null;
  postMessage(m: NdiToWorker, transfer: Transferable[] = []) {
    this.posted.push(m);
    this.transfers.push(transfer);
  }
  terminate() {
    this.terminated = true;
  }
  reply(m: NdiFromWorker) {
    this.onmessage?.({ data: m } as MessageEvent<NdiFromWorker>);
  }
  frames() {
    return this.posted.filter((m): m is Extract<NdiToWorker, { type: 'frame' }> => m.type === 'frame');
  }
  /**
   * Answers the oldest frame not answered yet, handing its read-back buffer back: sent on the
   * worker's socket, or not, with the bytes its socket still holds.
   */
  deliver(width = 4, height = 2, { sent = true, bufferedAmount = 0 } = {}) {
    const frame = this.frames()[this.delivered++];
    const handBack = frame && 'pixels' in frame.data ? frame.data.pixels : undefined;
    this.reply({ type: 'frameData', format: 'uyvy', width, height, sent, open: true, bufferedAmount, pixels: handBack, workerMs: 3, getImageDataMs: 1 });
  }
  delivered = 0;
  /** The worker's socket opened, closed or drained. */
  socket(open: boolean, bufferedAmount = 0) {
    this.reply({ type: 'socket', open, bufferedAmount });
  }
}

/**
 * A WebGL 2 context as the queued read-back uses it: a drawing buffer holding a picture, the
 * renderer's own bindings and scissor test, framebuffers with renderbuffers, and fences the test
 * signals when it says the renderer has finished.
 */
class FakeGl2 {
  readonly READ_FRAMEBUFFER = 0x8ca8;
  readonly DRAW_FRAMEBUFFER = 0x8ca9;
  readonly FRAMEBUFFER = 0x8d40;
  readonly READ_FRAMEBUFFER_BINDING = 0x8caa;
  readonly DRAW_FRAMEBUFFER_BINDING = 0x8ca6;
  readonly RENDERBUFFER = 0x8d41;
  readonly RENDERBUFFER_BINDING = 0x8ca7;
  readonly PIXEL_PACK_BUFFER = 0x88eb;
  readonly PIXEL_PACK_BUFFER_BINDING = 0x88ed;
  readonly SCISSOR_TEST = 0x0c11;
  readonly RGBA = 0x1908;
  readonly RGBA8 = 0x8058;
  readonly UNSIGNED_BYTE = 0x1401;
  readonly COLOR_ATTACHMENT0 = 0x8ce0;
  readonly COLOR_BUFFER_BIT = 0x4000;
  readonly NEAREST = 0x2600;
  readonly SYNC_GPU_COMMANDS_COMPLETE = 0x9117;
  readonly SYNC_STATUS = 0x9114;
  readonly SIGNALED = 0x9119;
  readonly UNSIGNALED = 0x9118;
  readonly NO_ERROR = 0;
  readonly INVALID_OPERATION = 0x502;

  readonly canvas = Object.assign(new EventTarget(), { getContext: (kind: string) => (kind === 'webgl2' ? this : null) });
  /** The drawing buffer's bytes. */
  picture: Uint8Array;
  /** The renderer's state, which every read-back must leave as it found it. */
  readonly renderer = { read: { name: 'scene target' } as object | null, draw: { name: 'scene target' } as object | null, pack: { name: 'library buffer' } as object | null, renderbuffer: null as object | null, scissor: true };
  read = this.renderer.read;
  draw = this.renderer.draw;
  pack = this.renderer.pack;
  renderbuffer = this.renderer.renderbuffer;
  scissor = this.renderer.scissor;
  readonly storage = new Map<object, Uint8Array | null>();
  readonly attached = new Map<object, object>();
  readonly fences: { signalled: boolean; deleted: boolean }[] = [];
  drawingBufferReads = 0;
  refuseBlit = false;
  lost = false;
  private error = 0;

  constructor(
    public drawingBufferWidth: number,
    public drawingBufferHeight: number,
  ) {
    this.picture = new Uint8Array(drawingBufferWidth * drawingBufferHeight * 4);
  }
  paint(value: number) {
    this.picture.fill(value);
  }
  /** The bindings and the scissor test as the renderer sees them now. */
  state() {
    return { read: this.read, draw: this.draw, pack: this.pack, renderbuffer: this.renderbuffer, scissor: this.scissor };
  }
  isContextLost() {
    return this.lost;
  }
  loseContext() {
    this.lost = true;
    this.canvas.dispatchEvent(new Event('webglcontextlost'));
  }
  getParameter(name: number) {
    return ({
      [this.READ_FRAMEBUFFER_BINDING]: this.read,
      [this.DRAW_FRAMEBUFFER_BINDING]: this.draw,
      [this.PIXEL_PACK_BUFFER_BINDING]: this.pack,
      [this.RENDERBUFFER_BINDING]: this.renderbuffer,
    } as Record<number, object | null>)[name];
  }
  bindFramebuffer(target: number, fb: object | null) {
    if (target !== this.DRAW_FRAMEBUFFER) this.read = fb;
    if (target !== this.READ_FRAMEBUFFER) this.draw = fb;
  }
  bindBuffer(target: number, buffer: object | null) {
    if (target === this.PIXEL_PACK_BUFFER) this.pack = buffer;
  }
  bindRenderbuffer(_: number, rb: object | null) {
    this.renderbuffer = rb;
  }
  isEnabled() {
    return this.scissor;
  }
  enable() {
    this.scissor = true;
  }
  disable() {
    this.scissor = false;
  }
  getError() {
    const e = this.error;
    this.error = 0;
    return e;
  }
  createFramebuffer() {
    return { name: 'copy framebuffer' };
  }
  createRenderbuffer() {
    const rb = { name: 'copy renderbuffer' };
    this.storage.set(rb, null);
    return rb;
  }
  deleteFramebuffer(fb: object) {
    this.attached.delete(fb);
  }
  deleteRenderbuffer(rb: object) {
    this.storage.delete(rb);
  }
  renderbufferStorage(_: number, format: number, width: number, height: number) {
    expect(format).toBe(this.RGBA8);
    this.storage.set(this.renderbuffer!, new Uint8Array(width * height * 4));
  }
  framebufferRenderbuffer(_: number, __: number, ___: number, rb: object) {
    this.attached.set(this.draw!, rb);
  }
  blitFramebuffer(x0: number, y0: number, x1: number, y1: number, ...rest: number[]) {
    // Only the whole drawing buffer, unclipped, into a copy of its size.
    const target = this.storage.get(this.attached.get(this.draw!)!)!;
    expect([x0, y0, x1, y1, ...rest.slice(0, 4)]).toEqual([0, 0, this.drawingBufferWidth, this.drawingBufferHeight, 0, 0, this.drawingBufferWidth, this.drawingBufferHeight]);
    expect([this.read, this.scissor, target.length]).toEqual([null, false, this.picture.length]);
    if (this.refuseBlit) this.error = this.INVALID_OPERATION;
    else target.set(this.picture);
  }
  fenceSync() {
    const fence = { signalled: false, deleted: false };
    this.fences.push(fence);
    return fence;
  }
  flush() {}
  /** The renderer has finished everything asked of it so far. */
  finish() {
    for (const f of this.fences) f.signalled = true;
  }
  getSyncParameter(fence: { signalled: boolean }, name: number) {
    expect(name).toBe(this.SYNC_STATUS);
    return fence.signalled ? this.SIGNALED : this.UNSIGNALED;
  }
  deleteSync(fence: { deleted: boolean }) {
    fence.deleted = true;
  }
  readPixels(x: number, y: number, width: number, height: number, format: number, type: number, into: Uint8Array) {
    // Into client memory: no pixel-pack buffer may be bound.
    expect([x, y, format, type, this.pack]).toEqual([0, 0, this.RGBA, this.UNSIGNED_BYTE, null]);
    let source = this.picture;
    if (this.read) source = this.storage.get(this.attached.get(this.read)!)!;
    else this.drawingBufferReads++;
    expect(width * height * 4).toBe(source.length);
    into.set(source);
  }
}

let clock = 0;
let workers: FakeWorker[] = [];
const deps: NdiOutputDeps = {
  createSocket: (url) => new FakeSocket(url) as unknown as WebSocket,
  createWorker: () => {
    const w = new FakeWorker();
    workers.push(w);
    return w as unknown as Worker;
  },
  createBitmap: async () => ({ close: vi.fn() }) as unknown as ImageBitmap,
  canvasReader: (canvas) => glReader ?? webglCanvasReader(canvas),
  now: () => clock,
};
// The scene canvas's WebGL read-back, or none (a canvas without WebGL goes as a bitmap).
let glReader: (NdiCanvasReader & { reads: number }) | null = null;
function fakeGlReader(width: number, height: number) {
  return {
    queued: false as const,
    release() {},
    width,
    height,
    reads: 0,
    read(into: Uint8Array) {
      this.reads++;
      into.fill(this.reads);
    },
  };
}

beforeEach(() => {
  vi.useFakeTimers();
  FakeSocket.made = [];
  workers = [];
  clock = 1000;
  glReader = null;
});
afterEach(() => {
  vi.useRealTimers();
  delete window.__SIVRA_HOST__;
});

const socket = () => FakeSocket.made[FakeSocket.made.length - 1];

async function mount(): Promise<HookHandle<NdiOutput>> {
  const hook = await renderHook(() => useNdiOutput(deps), false);
  await flush();
  return hook;
}

/** Output enabled, connected, a canvas given, the worker's socket open: capturing at 60 frames/s. */
async function capturing(canvas: HTMLCanvasElement = document.createElement('canvas')) {
  const hook = await mount();
  await act(async () => socket().open());
  await act(async () => hook.current.toggleEnabled());
  hook.current.setSourceCanvas(canvas);
  await flush();
  workers.at(-1)!.socket(true);
  return hook;
}

async function tick(hook: HookHandle<NdiOutput>, ms: number): Promise<boolean> {
  clock += ms;
  const started = hook.current.captureFromRenderLoop();
  await flush();
  return started;
}

describe('connection', () => {
  it('outside the application tries once at mount and, while disabled, never again', async () => {
    const hook = await mount();
    expect(FakeSocket.made.map((s) => s.url)).toEqual(['ws://localhost:9900']);
    expect(socket().binaryType).toBe('arraybuffer');
    await act(async () => socket().fail());
    await act(async () => vi.advanceTimersByTime(10_000));
    expect(FakeSocket.made.length).toBe(1);
    expect(hook.current.state.connected).toBe(false);
    await hook.unmount();
  });

  it('inside the application starts the server first, then connects', async () => {
    let answer: (v: unknown) => void = () => {};
    const host = createFakeHost({ start_ndi_server: () => new Promise((r) => (answer = r)) });
    window.__SIVRA_HOST__ = host;
    const hook = await mount();
    expect(host.calls.map((c) => c.name)).toEqual(['start_ndi_server']);
    expect(FakeSocket.made.length).toBe(0);
    await act(async () => answer(null));
    expect(FakeSocket.made.length).toBe(1);
    await hook.unmount();
  });

  it('enabled and unreachable: tries at once, then every 3 s until output is switched off', async () => {
    const hook = await mount();
    await act(async () => socket().fail());
    await act(async () => hook.current.toggleEnabled());
    expect(FakeSocket.made.length).toBe(2);
    await act(async () => socket().fail());
    await act(async () => vi.advanceTimersByTime(2999));
    expect(FakeSocket.made.length).toBe(2);
    await act(async () => vi.advanceTimersByTime(1));
    expect(FakeSocket.made.length).toBe(3);
    await act(async () => socket().fail());
    await act(async () => hook.current.toggleEnabled());
    await act(async () => vi.advanceTimersByTime(10_000));
    expect(FakeSocket.made.length).toBe(3);
    await hook.unmount();
  });

  it('sends the configuration on open and copies the server status, with the name receivers see', async () => {
    const hook = await mount();
    await act(async () => socket().open());
    expect(JSON.parse(socket().sent[0] as string)).toEqual({ type: 'config', name: 'Tavrilume-SIVRA', width: 1920, height: 1080, frameRate: 60 });
    expect(hook.current.state.connected).toBe(true);
    expect(hook.current.state.ndiAvailable).toBe(false);

    await act(async () => hook.current.updateConfig({ name: 'Stage Left' }));
    expect(JSON.parse(socket().sent[1] as string)).toMatchObject({ type: 'config', name: 'Stage Left' });
    // The sender was made under the old name: receivers still see it.
    await act(async () =>
      socket().status({ ndiAvailable: true, ndiActive: true, fps: 58, clients: 1, config: { name: 'Stage Left' }, sourceName: 'Tavrilume-SIVRA' }),
    );
    expect(hook.current.state).toMatchObject({ ndiAvailable: true, ndiActive: true, fps: 58, name: 'Stage Left' });
    expect(ndiStreamCaption(hook.current.state)).toBe('Stream visible on LAN as "Tavrilume-SIVRA"');
    // No sender yet: the server's configured name is the one a sender would get.
    await act(async () => socket().status({ ndiAvailable: false, ndiActive: false, fps: 0, config: { name: 'Stage Left' }, sourceName: null }));
    expect(ndiStreamCaption(hook.current.state)).toBe('Stream visible on LAN as "Stage Left"');
    expect(hook.current.state.ndiAvailable).toBe(false);

    await act(async () => socket().onmessage?.({ data: 'not json' }));
    await act(async () => socket().fail());
    expect(hook.current.state).toMatchObject({ connected: false, ndiAvailable: false, ndiActive: false, fps: 0 });
    expect(ndiStreamCaption(hook.current.state)).toBe('Stream visible on LAN as "Stage Left"');
    await hook.unmount();
  });
});

describe('capture', () => {
  it('paces captures to the configured rate, keeps two in the pipeline at most, and counts frames the worker\'s socket did not take as dropped', async () => {
    const hook = await capturing();
    const worker = workers[0];
    expect(worker.posted[0]).toEqual({ type: 'init', data: { width: 1920, height: 1080, frameRate: 60 } });

    expect(await tick(hook, 0)).toBe(true);
    expect(await tick(hook, 10)).toBe(false); // less than 1000/60 ms later: not due, not a drop
    expect(await tick(hook, 7)).toBe(true); // the worker converts the first while this one is grabbed
    expect(worker.frames().length).toBe(2);
    expect(await tick(hook, 17)).toBe(false); // two in the pipeline: a drop
    expect(hook.current.getStats().framesDroppedBusy).toBe(1);

    await act(async () => worker.deliver(4, 2));
    expect(await tick(hook, 17)).toBe(true);
    // The worker's socket had more than two frames waiting: the frame was dropped there.
    await act(async () => worker.deliver(4, 2, { sent: false, bufferedAmount: 4 * 2 * 2 * 2 + 1 }));
    // Frames go out on the worker's socket only; the page's carries the configuration.
    expect(socket().frames().length).toBe(0);

    await act(async () => socket().status({ ndiAvailable: true, ndiActive: true, fps: 30 }));
    expect(hook.current.state.droppedFrames).toBe(2);
    const stats = hook.current.getStats();
    expect([stats.framesSent, stats.framesDroppedBusy, stats.dropRatio]).toEqual([2, 1, 33.3]);
    await hook.unmount();
  });

  it.each([
    // [render interval ms, configured rate, frames captured of 90 rendered]
    [1000 / 14, 60, 90],
    [1000 / 45, 30, 60],
    [1000 / 60, 60, 90],
    [1000 / 60, 30, 45],
    [1000 / 120, 60, 45],
  ])('a scene rendering every %f ms at a configured %i fps is captured %i times in 90 frames', async (interval, frameRate, expected) => {
    const hook = await capturing();
    await act(async () => hook.current.updateConfig({ frameRate }));
    const worker = workers[0];
    let captured = 0;
    for (let f = 0; f < 90; f++) {
      // Render timing jitters by a millisecond either way.
      if (await tick(hook, interval + (f % 2 ? 1 : -1))) captured++;
      await act(async () => worker.deliver());
    }
    expect(Math.abs(captured - expected)).toBeLessThanOrEqual(1);
    expect(hook.current.getStats().framesDroppedBusy).toBe(0);
    await hook.unmount();
  });

  it('reads a WebGL canvas back into two buffers that travel to the worker and back', async () => {
    glReader = fakeGlReader(6, 4);
    const hook = await capturing();
    const worker = workers[0];
    expect(await tick(hook, 0)).toBe(true);
    expect(await tick(hook, 20)).toBe(true);
    const [first, second] = worker.frames().map((f) => f.data);
    if (!('pixels' in first) || !('pixels' in second)) throw new Error('expected read-back pixels');
    expect([first.width, first.height, first.bottomUp, first.pixels.byteLength]).toEqual([6, 4, true, 96]);
    expect(second.pixels).not.toBe(first.pixels);
    expect(new Uint8Array(first.pixels)[0]).toBe(1);
    expect(worker.transfers[1]).toEqual([first.pixels]);
    expect(await tick(hook, 20)).toBe(false); // both buffers are out
    expect(glReader.reads).toBe(2);

    // Each answer hands a buffer back, and the next grab reads into it.
    await act(async () => worker.deliver());
    expect(await tick(hook, 20)).toBe(true);
    const third = worker.frames()[2].data;
    expect('pixels' in third && third.pixels).toBe(first.pixels);
    await act(async () => worker.reply({ type: 'error', error: 'boom', pixels: second.pixels }));
    expect(await tick(hook, 20)).toBe(true);
    const fourth = worker.frames()[3].data;
    expect('pixels' in fourth && fourth.pixels).toBe(second.pixels);

    // A canvas of a new size gets buffers of its size.
    await act(async () => worker.deliver());
    (glReader as { width: number }).width = 8;
    expect(await tick(hook, 20)).toBe(true);
    const resized = worker.frames()[4].data;
    expect('pixels' in resized && resized.pixels.byteLength).toBe(8 * 4 * 4);
    expect(hook.current.getStats().framesDroppedBusy).toBe(1);
    await hook.unmount();
  });

  it('reads nothing back while the socket is backed up, counting the frame as dropped, and tries again at the next frame', async () => {
    glReader = fakeGlReader(6, 4);
    const hook = await capturing();
    await act(async () => hook.current.updateConfig({ width: 4, height: 2 }));
    const worker = workers[0];
    const frame = 4 * 2 * 2; // one UYVY frame of the output size
    const cases: [buffered: number, inPipeline: number, grabbed: boolean][] = [
      [2 * frame + 1, 0, false], // more than two frames waiting: this one would be dropped
      [2 * frame, 0, true],
      [frame + 1, 1, false], // the frame in the worker goes first and takes the room left
      [frame, 1, true],
    ];
    for (const [buffered, inPipeline, grabbed] of cases) {
      while (worker.frames().length - worker.delivered > inPipeline) await act(async () => worker.deliver(4, 2));
      const reads = glReader.reads;
      await act(async () => worker.socket(true, buffered));
      expect([buffered, inPipeline, await tick(hook, 17)]).toEqual([buffered, inPipeline, grabbed]);
      expect(glReader.reads - reads).toBe(grabbed ? 1 : 0);
    }
    // Dropped frames keep the schedule: once the socket has room the very next frame is grabbed.
    await act(async () => worker.deliver(4, 2));
    await act(async () => worker.deliver(4, 2, { bufferedAmount: 3 * frame }));
    expect(await tick(hook, 17)).toBe(false);
    // The worker reports its socket drained.
    await act(async () => worker.socket(true, 0));
    expect(await tick(hook, 1)).toBe(true);

    await act(async () => socket().status({ ndiAvailable: true, ndiActive: true, fps: 30 }));
    // Three frames turned away before their read-back: none was a busy worker.
    expect(hook.current.state.droppedFrames).toBe(3);
    expect(hook.current.getStats().framesDroppedBusy).toBe(0);
    await hook.unmount();
  });

  it('a worker error frees the capture for the next paced frame', async () => {
    const hook = await capturing();
    expect(await tick(hook, 0)).toBe(true);
    expect(await tick(hook, 17)).toBe(true);
    await act(async () => workers[0].reply({ type: 'error', error: 'Worker not ready' }));
    expect(await tick(hook, 17)).toBe(true);
    expect(hook.current.getStats().framesDroppedBusy).toBe(0);
    await hook.unmount();
  });

  it('reads nothing back while the worker\'s socket is not open, and goes on once it is back', async () => {
    glReader = fakeGlReader(6, 4);
    const hook = await mount();
    await act(async () => socket().open());
    await act(async () => hook.current.toggleEnabled());
    hook.current.setSourceCanvas(document.createElement('canvas'));
    await flush();
    const worker = workers[0];
    expect(await tick(hook, 20)).toBe(false); // still connecting
    await act(async () => worker.socket(true));
    expect(await tick(hook, 20)).toBe(true);
    await act(async () => worker.deliver());
    await act(async () => worker.socket(false)); // lost: the worker connects again by itself
    expect(await tick(hook, 20)).toBe(false);
    expect(await tick(hook, 20)).toBe(false);
    await act(async () => worker.socket(true));
    expect(await tick(hook, 20)).toBe(true);
    expect(glReader.reads).toBe(2);
    await hook.unmount();
  });

  it('switching output off has the worker close its socket, then ends it; on again starts afresh', async () => {
    const hook = await capturing();
    expect(await tick(hook, 0)).toBe(true);
    expect(await tick(hook, 10)).toBe(false);
    await act(async () => hook.current.toggleEnabled());
    expect(workers[0].posted.at(-1)).toEqual({ type: 'stop' });
    expect(workers[0].terminated).toBe(false);
    await act(async () => workers[0].reply({ type: 'stopped' }));
    expect(workers[0].terminated).toBe(true);
    expect(await tick(hook, 100)).toBe(false);
    expect(hook.current.getStats().framesDroppedBusy).toBe(0);
    await act(async () => hook.current.toggleEnabled());
    expect(workers.length).toBe(2);
    workers[1].socket(true);
    expect(await tick(hook, 100)).toBe(true);
    // A late answer of the ended worker changes nothing.
    await act(async () => workers[0].deliver());
    expect(hook.current.getStats().framesSent).toBe(0);
    await hook.unmount();
  });

  it.each([
    ['the page goes away', async () => void window.dispatchEvent(new Event('pagehide'))],
    ['the page\'s connection is lost', async () => socket().fail()],
  ])('when %s, the worker is stopped, and ended even if it does not answer', async (_, cause) => {
    const hook = await capturing();
    expect(await tick(hook, 0)).toBe(true);
    await act(cause);
    expect(workers[0].posted.at(-1)).toEqual({ type: 'stop' });
    await act(async () => vi.advanceTimersByTime(999));
    expect(workers[0].terminated).toBe(false);
    await act(async () => vi.advanceTimersByTime(1));
    expect(workers[0].terminated).toBe(true);
    expect(await tick(hook, 100)).toBe(false);
    await hook.unmount();
  });
});


describe('WebGL 2 read-back', () => {
  let gl: FakeGl2;
  beforeEach(() => {
    gl = new FakeGl2(6, 4);
  });
  const start = () => capturing(gl.canvas as unknown as HTMLCanvasElement);
  const handedOn = (worker: FakeWorker) =>
    worker.frames().map((f) => {
      if (!('pixels' in f.data)) throw new Error('expected read-back pixels');
      return { size: [f.data.width, f.data.height, f.data.bottomUp], first: new Uint8Array(f.data.pixels)[0] };
    });

  it('copies the picture on the renderer\'s side and hands it on at a later frame once the fence is signalled, leaving the renderer\'s state as it was', async () => {
    const hook = await start();
    const worker = workers[0];
    gl.paint(7);
    expect(await tick(hook, 0)).toBe(true);
    expect(gl.state()).toEqual(gl.renderer);
    expect(gl.drawingBufferReads).toBe(0);
    expect(worker.frames().length).toBe(0);

    // The renderer has not finished the copy: nothing is read or handed on, and no second read starts.
    gl.paint(8);
    expect(await tick(hook, 20)).toBe(false);
    expect(worker.frames().length).toBe(0);
    expect(gl.fences.length).toBe(1);
    expect(hook.current.getStats().framesDroppedBusy).toBe(1);

    // Finished: the copy's bytes (the picture when the read started) go to the worker, and the
    // next read starts in the same frame.
    gl.finish();
    expect(await tick(hook, 20)).toBe(true);
    expect(handedOn(worker)).toEqual([{ size: [6, 4, true], first: 7 }]);
    expect(gl.fences.map((f) => f.deleted)).toEqual([true, false]);
    expect(gl.state()).toEqual(gl.renderer);
    expect(gl.drawingBufferReads).toBe(0);

    gl.paint(9);
    gl.finish();
    await act(async () => worker.deliver());
    expect(await tick(hook, 20)).toBe(true);
    // The buffer the worker handed back is read into again: two buffers travel.
    expect(handedOn(worker).map((f) => f.first)).toEqual([8, 8]);
    const [firstPixels, secondPixels] = worker.frames().map((f) => 'pixels' in f.data && f.data.pixels);
    expect(secondPixels).toBe(firstPixels);
    gl.finish();
    // Handed on; with two frames in the worker no new read starts.
    expect(await tick(hook, 20)).toBe(false);
    expect(handedOn(worker).at(-1)!.first).toBe(9);
    expect(gl.fences.length).toBe(3);
    const third = worker.frames()[2].data;
    expect('pixels' in third && third.pixels).not.toBe(firstPixels);
    expect(gl.state()).toEqual(gl.renderer);
    await hook.unmount();
  });

  it('stopping the output frees the copy and the waiting fence', async () => {
    const hook = await start();
    expect(await tick(hook, 0)).toBe(true);
    expect(gl.storage.size).toBe(1);
    await act(async () => hook.current.toggleEnabled());
    expect(gl.fences[0].deleted).toBe(true);
    expect(gl.storage.size).toBe(0);
    expect(gl.attached.size).toBe(0);
    await hook.unmount();
  });

  it('a lost context loses the waiting read, and capture goes on with a new copy once the context is back', async () => {
    const hook = await start();
    const worker = workers[0];
    expect(await tick(hook, 0)).toBe(true);
    gl.loseContext();
    expect(await tick(hook, 20)).toBe(false);
    expect(worker.frames().length).toBe(0);
    gl.lost = false;
    gl.canvas.dispatchEvent(new Event('webglcontextrestored'));
    gl.paint(5);
    expect(await tick(hook, 20)).toBe(true);
    expect(gl.storage.size).toBe(2); // the lost context's copy and a new one
    gl.finish();
    expect(await tick(hook, 20)).toBe(true);
    expect(handedOn(worker)).toEqual([{ size: [6, 4, true], first: 5 }]);
    expect(hook.current.getStats().framesDroppedBusy).toBe(0);
    await hook.unmount();
  });

  it('a renderer that refuses the copy has the drawing buffer read at the later frame instead', async () => {
    gl.refuseBlit = true;
    const hook = await start();
    gl.paint(3);
    expect(await tick(hook, 0)).toBe(true);
    gl.paint(4);
    gl.finish();
    expect(await tick(hook, 20)).toBe(true);
    expect(handedOn(workers[0])).toEqual([{ size: [6, 4, true], first: 4 }]);
    expect(gl.drawingBufferReads).toBe(1);
    expect(gl.state()).toEqual(gl.renderer);
    await hook.unmount();
  });

  it('a read finished while the worker\'s socket is backed up is let go unread and counted as dropped, and no new read starts until it drains', async () => {
    const hook = await start();
    await act(async () => hook.current.updateConfig({ width: 4, height: 2 }));
    const worker = workers[0];
    const frame = 4 * 2 * 2; // one UYVY frame of the output size
    expect(await tick(hook, 0)).toBe(true);
    await act(async () => worker.socket(true, 2 * frame + 1));
    gl.finish();
    expect(await tick(hook, 20)).toBe(false);
    expect(worker.frames().length).toBe(0);
    expect(gl.fences.map((f) => f.deleted)).toEqual([true]);
    // The frames in the worker now are gone when a read started now reaches it: only the socket counts.
    await act(async () => worker.socket(true, 2 * frame));
    expect(await tick(hook, 20)).toBe(true);
    gl.finish();
    // Handed on behind nothing in the worker: two frames waiting on the socket still leave room.
    expect(await tick(hook, 20)).toBe(true);
    expect(worker.frames().length).toBe(1);
    await act(async () => socket().status({ ndiAvailable: true, ndiActive: true, fps: 30 }));
    expect(hook.current.state.droppedFrames).toBe(2);
    await hook.unmount();
  });
});

describe('overlay', () => {
  it('takes the last values 80 ms after the last change, and sends a changed overlay with one frame only', async () => {
    const hook = await capturing();
    const worker = workers[0];
    const frame = async () => {
      expect(await tick(hook, 20)).toBe(true);
      const sent = worker.frames().at(-1)!.data.overlay;
      await act(async () => worker.deliver());
      return sent;
    };
    // The first frame of a capture carries the overlay, empty as it is.
    expect(await frame()).toEqual({ trackTitle: null, trackArtist: null, trackBpm: null, notification: null });

    hook.current.updateOverlayData({ trackTitle: 'One', trackArtist: 'A' });
    await act(async () => vi.advanceTimersByTime(50));
    hook.current.updateOverlayData({ trackTitle: 'Two', trackArtist: 'B', notification: 'Theme: Neon' });
    await act(async () => vi.advanceTimersByTime(79));
    expect(await frame()).toBeNull();
    await act(async () => vi.advanceTimersByTime(1));
    expect(await frame()).toEqual({ trackTitle: 'Two', trackArtist: 'B', trackBpm: null, notification: 'Theme: Neon' });
    expect(await frame()).toBeNull();
    expect(await frame()).toBeNull();

    hook.current.updateOverlayData({ notification: null });
    await act(async () => vi.advanceTimersByTime(80));
    expect(await frame()).toEqual({ trackTitle: 'Two', trackArtist: 'B', trackBpm: null, notification: null });
    // The tempo is carried but not drawn: a tempo change alone sends nothing new.
    hook.current.updateOverlayData({ trackBpm: 128 });
    await act(async () => vi.advanceTimersByTime(80));
    expect(await frame()).toBeNull();
    await hook.unmount();
  });
});
