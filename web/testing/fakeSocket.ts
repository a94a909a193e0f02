// A WebSocket stand-in for unit tests: records what is sent (binary messages copied, as a
// socket does) and lets the test open, feed, back up and close it.
export class FakeSocket {
  static readonly CONNECTING = 0;
  static readonly OPEN = 1;
  static readonly CLOSING = 2;
  static readonly CLOSED = 3;
  readyState = FakeSocket.CONNECTING;
  sent: string[] = [];
  frames: Uint8Array[] = [];
  binaryType: BinaryType = 'blob';
  /** Bytes still unsent: the test sets it. */
  bufferedAmount = 0;
  onopen: ((e: Event) => void) | null = null;
  onmessage: ((e: MessageEvent) => void) | null = null;
  onclose: ((e: CloseEvent) => void) | null = null;
  onerror: ((e: Event) => void) | null = null;
  constructor(readonly url: string) {}
  send(data: string | ArrayBufferView): void {
    if (this.readyState !== FakeSocket.OPEN) throw new Error('socket not open');
    if (typeof data === 'string') this.sent.push(data);
    else this.frames.push(new Uint8Array(data.buffer, data.byteOffset, data.byteLength).slice());
  }
  close(): void {
    if (this.readyState === FakeSocket.CLOSED) return;
    this.readyState = FakeSocket.CLOSED;
    this.onclose?.({} as CloseEvent);
  }
  // ---- test side ----
  open(): void {
    this.readyState = FakeSocket.OPEN;
    this.onopen?.({} as Event);
  }
  receive(data: unknown): void {
    this.onmessage?.({ data: typeof data === 'string' ? data : JSON.stringify(data) } as MessageEvent);
  }
  drop(): void {
    this.onerror?.({} as Event);
    this.close();
  }
}

/** A factory that records every socket it opens. */
export function socketFactory(): { sockets: FakeSocket[]; open: (url: string) => WebSocket; last(): FakeSocket } {
  const sockets: FakeSocket[] = [];
  return {
    sockets,
    open: (url) => {
      const s = new FakeSocket(url);
      sockets.push(s);
      return s as unknown as WebSocket;
    },
    last: () => sockets[sockets.length - 1],
  };
}
