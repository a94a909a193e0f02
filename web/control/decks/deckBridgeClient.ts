import { revisedArrival } from './deckArrival';
import { DeckStatusBatcher, KEY_CHANGE_DELAY_MS } from './deckStatusBatcher';
import { parseDeckMessage } from './deckMessages';
import type { DeckMap, DeckStatus, MasterTrack } from './deckTypes';
import { realTimers, type Timers } from '../timers';

export const DECK_BRIDGE_NATIVE_URL = 'ws://localhost:9999';
export const DECK_BRIDGE_RELAY_PATH = '/ws/cdj';
export const DECK_RECONNECT_MS = 3000;

export interface DeckBridgeState {
  decks: DeckMap;
  connected: boolean;
  newMasterTrack: MasterTrack | null;
  rekordboxBlocking: string | null;
}

export type SocketFactory = (url: string) => WebSocket;

const EMPTY_DECKS: DeckMap = new Map();

/**
 * The one connection to the deck bridge and what it has told us. The state is replaced as a
 * whole on every change, so readers never see half a batch. Reconnects every 3 s while the
 * bridge is absent; what the decks reported is dropped when the connection goes, since
 * nothing then says they are still live.
 */
export class DeckBridgeClient {
  private state: DeckBridgeState = { decks: EMPTY_DECKS, connected: false, newMasterTrack: null, rekordboxBlocking: null };
  private readonly listeners = new Set<() => void>();
  private socket: WebSocket | null = null;
  private reconnectTimer: unknown = null;
  private running = false;
  private readonly batcher: DeckStatusBatcher;
  // A new master track waits as long as a deck's key change does, and only the latest of
  // those that arrive meanwhile is announced: each announcement re-renders the application,
  // writes a song and switches the video, so a flood of them must not queue up work.
  private pendingTrack: Omit<MasterTrack, 'timestamp'> | null = null;
  private trackTimer: unknown = null;

  constructor(
    private readonly url: () => string,
    private readonly openSocket: SocketFactory = (u) => new WebSocket(u),
    private readonly timers: Timers = realTimers,
    private readonly wallClock: () => number = () => Date.now(),
  ) {
    this.batcher = new DeckStatusBatcher((batch) => this.publish(batch), timers);
  }

  getState = (): DeckBridgeState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  start(): void {
    this.running = true;
    this.connect();
  }

  /** Closes the connection and cancels every timer; `start` may follow again. */
  stop(): void {
    this.running = false;
    if (this.reconnectTimer !== null) this.timers.clearTimeout(this.reconnectTimer);
    this.reconnectTimer = null;
    const socket = this.socket;
    this.socket = null;
    if (socket) {
      detach(socket);
      socket.close();
    }
    this.dropDecks({ connected: false });
  }

  clearNewMasterTrack = (): void => this.update({ newMasterTrack: null });

  private connect(): void {
    if (!this.running || this.socket) return;
    let socket: WebSocket;
    try {
      socket = this.openSocket(this.url());
    } catch {
      this.scheduleReconnect();
      return;
    }
    this.socket = socket;
    socket.onopen = () => this.update({ connected: true });
    socket.onmessage = (event) => this.handle(event.data);
    socket.onclose = () => {
      if (this.socket !== socket) return;
      this.socket = null;
      this.dropDecks({ connected: false });
      this.scheduleReconnect();
    };
    socket.onerror = () => undefined; // the close that follows does the work
  }

  private scheduleReconnect(): void {
    if (!this.running || this.reconnectTimer !== null) return;
    this.reconnectTimer = this.timers.setTimeout(() => {
      this.reconnectTimer = null;
      this.connect();
    }, DECK_RECONNECT_MS);
  }

  private handle(data: unknown): void {
    const message = parseDeckMessage(data);
    if (!message) return;
    switch (message.type) {
      case 'deckStatus': {
        const at = this.timers.now();
        // Only the estimate of when the published position was current changes: nothing a
        // reader shows, so no reader is told.
        const published = this.state.decks.get(message.status.deck);
        if (published) published.receivedAt = revisedArrival(published, message.status, at);
        this.batcher.receive({ ...message.status, receivedAt: at });
        return;
      }
      case 'newMasterTrack':
        this.pendingTrack = message.track;
        if (this.trackTimer === null) this.trackTimer = this.timers.setTimeout(() => this.announceTrack(), KEY_CHANGE_DELAY_MS);
        return;
      case 'masterLost':
        this.cancelTrack();
        this.update({ newMasterTrack: null });
        return;
      case 'rekordboxBlocking':
        this.update({ rekordboxBlocking: message.message });
        return;
      case 'portClear':
        this.update({ rekordboxBlocking: null });
        return;
    }
  }

  private announceTrack(): void {
    this.trackTimer = null;
    const track = this.pendingTrack;
    this.pendingTrack = null;
    if (track) this.update({ newMasterTrack: { ...track, timestamp: this.wallClock() } });
  }

  private cancelTrack(): void {
    if (this.trackTimer !== null) this.timers.clearTimeout(this.trackTimer);
    this.trackTimer = null;
    this.pendingTrack = null;
  }

  private publish(batch: DeckStatus[]): void {
    const decks = new Map(this.state.decks);
    for (const s of batch) decks.set(s.deck, s);
    this.update({ decks });
  }

  private dropDecks(extra: Partial<DeckBridgeState>): void {
    this.batcher.clear();
    this.cancelTrack();
    this.update({ ...extra, decks: EMPTY_DECKS, newMasterTrack: null });
  }

  private update(change: Partial<DeckBridgeState>): void {
    const next = { ...this.state, ...change };
    const same = (Object.keys(next) as (keyof DeckBridgeState)[]).every((k) => Object.is(next[k], this.state[k]));
    if (same) return;
    this.state = next;
    for (const l of this.listeners) l();
  }
}

function detach(socket: WebSocket): void {
  socket.onopen = null;
  socket.onmessage = null;
  socket.onclose = null;
  socket.onerror = null;
}
