import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deckStatus } from '../../testing/deckStatusFixture';
import { socketFactory } from '../../testing/fakeSocket';
import { DeckBridgeClient } from './deckBridgeClient';
import { realTimers } from '../timers';

let factory: ReturnType<typeof socketFactory>;
let client: DeckBridgeClient;
let wall: number;

beforeEach(() => {
  vi.useFakeTimers({ now: 0 });
  factory = socketFactory();
  wall = 1_700_000_000_000;
  client = new DeckBridgeClient(() => 'ws://localhost:9999', factory.open, { ...realTimers, now: () => Date.now() }, () => wall++);
  client.start();
});
afterEach(() => {
  client.stop();
  vi.useRealTimers();
});

const send = (message: unknown) => factory.last().receive(message);

describe('deck bridge client', () => {
  it('connects at once, is connected from the open event, and publishes deck statuses in batches', () => {
    expect(factory.sockets.map((s) => s.url)).toEqual(['ws://localhost:9999']);
    factory.last().open();
    expect(client.getState().connected).toBe(true);
    send({ type: 'deckStatus', payload: deckStatus(2, { isMaster: true }) });
    expect(client.getState().decks.size).toBe(0);
    vi.advanceTimersByTime(150);
    expect(client.getState().decks.get(2)).toMatchObject({ deck: 2, isMaster: true, receivedAt: 0 });
  });

  it('applies announcements, withdrawals and the port warning at once, and ignores what it cannot read', () => {
    factory.last().open();
    const seen: unknown[] = [];
    client.subscribe(() => seen.push(client.getState()));
    const track = { title: 'Laser Grid', artist: 'Sivra', bpm: 126, duration: 300, deck: 2 };
    send({ type: 'newMasterTrack', payload: track });
    const first = client.getState().newMasterTrack;
    send({ type: 'newMasterTrack', payload: track });
    const second = client.getState().newMasterTrack;
    expect(first).toMatchObject(track);
    expect(second).toMatchObject(track);
    expect(second).not.toBe(first);
    expect(second!.timestamp).toBeGreaterThan(first!.timestamp);

    send({ type: 'rekordboxBlocking', payload: { message: 'Port 50000 is in use by rekordbox' } });
    expect(client.getState().rekordboxBlocking).toBe('Port 50000 is in use by rekordbox');
    send({ type: 'rekordboxBlocking', payload: { message: 'second text' } });
    expect(client.getState().rekordboxBlocking).toBe('second text');
    send({ type: 'portClear' });
    expect(client.getState().rekordboxBlocking).toBeNull();
    send({ type: 'masterLost' });
    expect(client.getState().newMasterTrack).toBeNull();

    const before = seen.length;
    for (const bad of ['not json {', '[]', 'null', { type: 'somethingElse', payload: {} }, { type: 'deckStatus', payload: { deck: 'two' } }, { type: 'deckStatus' }]) send(bad);
    vi.advanceTimersByTime(2000);
    expect(seen.length).toBe(before);
  });

  it('drops the decks and the announcement when the connection closes and reconnects every 3 s', () => {
    factory.last().open();
    send({ type: 'deckStatus', payload: deckStatus(2, { isMaster: true, trackPlaying: true }) });
    send({ type: 'newMasterTrack', payload: { title: 'A', artist: 'B', bpm: 120, duration: 10, deck: 2 } });
    vi.advanceTimersByTime(150);
    send({ type: 'deckStatus', payload: deckStatus(2, { isMaster: true, trackPlaying: true, trackTime: 5 }) }); // waiting
    factory.last().drop();
    expect(client.getState()).toMatchObject({ connected: false, newMasterTrack: null });
    expect(client.getState().decks.size).toBe(0);
    vi.advanceTimersByTime(2999);
    expect(factory.sockets).toHaveLength(1);
    expect(client.getState().decks.size).toBe(0); // the waiting status was dropped too
    vi.advanceTimersByTime(1);
    expect(factory.sockets).toHaveLength(2);
    factory.last().drop(); // a bridge that is not there: retried without end
    vi.advanceTimersByTime(3000);
    expect(factory.sockets).toHaveLength(3);
  });

  it('opens no socket and schedules nothing once stopped', () => {
    client.stop();
    vi.advanceTimersByTime(10_000);
    expect(factory.sockets).toHaveLength(1);
    expect(factory.sockets[0].readyState).toBe(3);
  });
});
