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

  it('moves the published stamp of a playing deck back when a later status shows it was handled late, telling no reader', () => {
    factory.last().open();
    send({ type: 'deckStatus', payload: deckStatus(2, { isMaster: true, trackPlaying: true, trackTime: 10 }) });
    vi.advanceTimersByTime(150);
    const published = client.getState().decks.get(2)!;
    expect(published.receivedAt).toBe(0);
    const seen = vi.fn();
    client.subscribe(seen);
    // Handled 250 ms after the first, 500 ms further on: the first waited 250 ms longer.
    vi.advanceTimersByTime(100);
    send({ type: 'deckStatus', payload: deckStatus(2, { isMaster: true, trackPlaying: true, trackTime: 10.5 }) });
    expect(client.getState().decks.get(2)).toBe(published);
    expect(published).toMatchObject({ trackTime: 10, receivedAt: -250 });
    expect(seen).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1000);
    expect(client.getState().decks.get(2)).toMatchObject({ trackTime: 10.5, receivedAt: 250 });
  });

  it('announces a new master track after one batch window, applies withdrawals and the port warning at once, and ignores what it cannot read', () => {
    factory.last().open();
    const seen: unknown[] = [];
    client.subscribe(() => seen.push(client.getState()));
    const track = { title: 'Laser Grid', artist: 'Sivra', bpm: 126, duration: 300, deck: 2 };
    send({ type: 'newMasterTrack', payload: track });
    expect(client.getState().newMasterTrack).toBeNull();
    vi.advanceTimersByTime(150);
    const first = client.getState().newMasterTrack;
    send({ type: 'newMasterTrack', payload: track });
    vi.advanceTimersByTime(150);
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

  describe('a hostile bridge', () => {
    it('long titles, artists and warnings are cut where they arrive', () => {
      factory.last().open();
      const huge = 'Ä'.repeat(100_000);
      send({ type: 'newMasterTrack', payload: { title: huge, artist: huge, bpm: 120, duration: 1, deck: 2 } });
      send({ type: 'deckStatus', payload: deckStatus(2, { title: huge, artist: huge }) });
      send({ type: 'rekordboxBlocking', payload: { message: 'x'.repeat(64 * 1024) } });
      vi.advanceTimersByTime(150);
      const { newMasterTrack, decks, rekordboxBlocking } = client.getState();
      expect([newMasterTrack!.title.length, newMasterTrack!.artist!.length]).toEqual([256, 256]);
      expect([decks.get(2)!.title!.length, decks.get(2)!.artist!.length]).toEqual([256, 256]);
      expect(rekordboxBlocking!.length).toBe(512);
      // A cut never leaves half a surrogate pair behind.
      send({ type: 'newMasterTrack', payload: { title: 'a'.repeat(255) + '😀😀', deck: 2 } });
      vi.advanceTimersByTime(150);
      expect(client.getState().newMasterTrack!.title).toBe('a'.repeat(255));
    });

    it('a flood of 10,000 new master tracks is one announcement of the latest, with nothing left behind', () => {
      factory.last().open();
      let updates = 0;
      client.subscribe(() => updates++);
      for (let i = 0; i < 10_000; i++) send({ type: 'newMasterTrack', payload: { title: `Track ${i}`, artist: 'Flood', deck: 2 } });
      expect(updates).toBe(0);
      vi.advanceTimersByTime(150);
      expect(updates).toBe(1);
      expect(client.getState().newMasterTrack!.title).toBe('Track 9999');
      vi.advanceTimersByTime(60_000);
      expect(updates).toBe(1);
    });

    it('a withdrawal inside the window cancels the waiting announcement', () => {
      factory.last().open();
      send({ type: 'newMasterTrack', payload: { title: 'Gone', deck: 2 } });
      send({ type: 'masterLost' });
      vi.advanceTimersByTime(1000);
      expect(client.getState().newMasterTrack).toBeNull();
    });

    it('keeps only whole deck numbers 1 to 4', () => {
      factory.last().open();
      for (const deck of [-1, 0, 2.5, 5, 1e308, '2', null, 3]) send({ type: 'deckStatus', payload: { ...deckStatus(2), deck } });
      for (let id = 5; id < 200_005; id++) send({ type: 'deckStatus', payload: { ...deckStatus(2), deck: id } });
      vi.advanceTimersByTime(1000);
      expect([...client.getState().decks.keys()]).toEqual([3]);
      send({ type: 'newMasterTrack', payload: { title: 'A', deck: 1e308 } });
      vi.advanceTimersByTime(150);
      expect(client.getState().newMasterTrack!.deck).toBe(0);
    });

    it('a negative track position counts as the start of the track', () => {
      factory.last().open();
      send({ type: 'deckStatus', payload: deckStatus(2, { isMaster: true, trackPlaying: true, trackTime: -30 }) });
      vi.advanceTimersByTime(150);
      expect(client.getState().decks.get(2)!.trackTime).toBe(0);
    });
  });

  it('opens no socket and schedules nothing once stopped', () => {
    client.stop();
    vi.advanceTimersByTime(10_000);
    expect(factory.sockets).toHaveLength(1);
    expect(factory.sockets[0].readyState).toBe(3);
  });
});
