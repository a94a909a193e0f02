// Every unit test's WebSocket finds nothing listening, whatever the machine has open: jsdom's own
// WebSocket makes real connections, and on a machine running the application's tests beside
// these, a socket to a bridge's fixed port reached a bridge a test held there. A refused
// connection is what the front end meets when its bridge is not running; tests that need an
// open socket give the code a FakeSocket.
class RefusedSocket extends EventTarget {
  static readonly CONNECTING = 0;
  static readonly OPEN = 1;
  static readonly CLOSING = 2;
  static readonly CLOSED = 3;
  readyState = RefusedSocket.CONNECTING;
  binaryType: BinaryType = 'blob';
  bufferedAmount = 0;
  protocol = '';
  extensions = '';
  onopen: ((e: Event) => void) | null = null;
  onmessage: ((e: MessageEvent) => void) | null = null;
  onerror: ((e: Event) => void) | null = null;
  onclose: ((e: CloseEvent) => void) | null = null;

  constructor(readonly url: string) {
    super();
    setTimeout(() => this.refuse(), 0);
  }
  send(): void {
    throw new DOMException('WebSocket is not open', 'InvalidStateError');
  }
  close(): void {
    if (this.readyState === RefusedSocket.CLOSED) return;
    this.readyState = RefusedSocket.CLOSED;
    this.fire('close', new CloseEvent('close', { code: 1006 }));
  }
  private refuse(): void {
    if (this.readyState === RefusedSocket.CLOSED) return;
    this.readyState = RefusedSocket.CLOSED;
    this.fire('error', new Event('error'));
    this.fire('close', new CloseEvent('close', { code: 1006 }));
  }
  private fire(type: 'error' | 'close', event: Event): void {
    this.dispatchEvent(event);
    const handler = type === 'error' ? this.onerror : this.onclose;
    handler?.call(this as unknown as WebSocket, event as CloseEvent);
  }
}

// Only where a page environment offers WebSocket at all (the node environment has none).
if (typeof globalThis.WebSocket === 'function') {
  globalThis.WebSocket = RefusedSocket as unknown as typeof WebSocket;
}
