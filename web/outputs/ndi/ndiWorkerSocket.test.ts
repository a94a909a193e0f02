import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { socketFactory } from '../../testing/fakeSocket';
import type { NdiWorkerSocketState } from './ndiTypes';
import { NdiWorkerSocket } from './ndiWorkerSocket';

const FRAME = 4 * 2 * 2; // one 4 x 2 UYVY frame
const message = new Uint8Array([2, 4, 0, 0, 0, 2, 0, 0, 0, ...new Array(FRAME).fill(7)]);

function setup() {
  const factory = socketFactory();
  const reports: NdiWorkerSocketState[] = [];
  const socket = new NdiWorkerSocket(factory.open, (state) => reports.push(state));
  return { factory, reports, socket, send: () => socket.sendFrame(message, 4, 2, 'uyvy') };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('NdiWorkerSocket', () => {
  it('sends a frame while at most two frames are unsent and drops it beyond, answering how backed up it is', () => {
    const { factory, reports, socket, send } = setup();
    socket.open();
    expect(factory.last().url).toBe('ws://localhost:9900');
    expect(factory.last().binaryType).toBe('arraybuffer');
    // Not open yet: nowhere to send.
    expect(send()).toEqual({ sent: false, open: false, bufferedAmount: 0 });
    factory.last().open();
    expect(reports).toEqual([{ open: true, bufferedAmount: 0 }]);

    const cases: [buffered: number, sent: boolean][] = [
      [0, true],
      [2 * FRAME, true],
      [2 * FRAME + 1, false],
    ];
    for (const [buffered, sent] of cases) {
      factory.last().bufferedAmount = buffered;
      expect([buffered, send()]).toEqual([buffered, { sent, open: true, bufferedAmount: buffered }]);
    }
    expect(factory.last().frames.length).toBe(2);
    expect([...factory.last().frames[0]]).toEqual([...message]);
    socket.close();
  });

  it('reports a backed-up socket each time it drains past a whole frame, and stops looking once empty', async () => {
    const { factory, reports, socket, send } = setup();
    socket.open();
    factory.last().open();
    reports.length = 0;
    factory.last().bufferedAmount = 2 * FRAME + 1;
    send();
    const drainTo = async (buffered: number) => {
      factory.last().bufferedAmount = buffered;
      await vi.advanceTimersByTimeAsync(20);
    };
    await drainTo(2 * FRAME + 1);
    await drainTo(2 * FRAME);
    await drainTo(FRAME + 1); // still within the second frame: nothing new for the page
    await drainTo(FRAME);
    await drainTo(0);
    expect(reports).toEqual([
      { open: true, bufferedAmount: 2 * FRAME },
      { open: true, bufferedAmount: FRAME },
      { open: true, bufferedAmount: 0 },
    ]);
    expect(vi.getTimerCount()).toBe(0);
    socket.close();
  });

  it('reports a lost socket and connects again every 3 s until it opens; close ends it and the retries', async () => {
    const { factory, reports, socket, send } = setup();
    socket.open();
    factory.last().open();
    factory.last().bufferedAmount = 3 * FRAME;
    send(); // backed up: the drain is being watched
    factory.last().drop();
    expect(reports.at(-1)).toEqual({ open: false, bufferedAmount: 0 });
    expect(send().sent).toBe(false);
    await vi.advanceTimersByTimeAsync(2999);
    expect(factory.sockets.length).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(factory.sockets.length).toBe(2);
    factory.last().drop(); // the server is not back yet
    await vi.advanceTimersByTimeAsync(3000);
    expect(factory.sockets.length).toBe(3);
    factory.last().open();
    expect(reports.at(-1)).toEqual({ open: true, bufferedAmount: 0 });
    expect(send().sent).toBe(true);

    const before = reports.length;
    socket.close();
    expect(factory.last().readyState).toBe(3);
    expect(reports.length).toBe(before);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(factory.sockets.length).toBe(3);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('closed while still connecting, it tries no more', async () => {
    const { factory, socket } = setup();
    socket.open();
    socket.close();
    expect(factory.last().readyState).toBe(3);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(factory.sockets.length).toBe(1);
  });
});
