import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { socketFactory } from '../../testing/fakeSocket';
import { realTimers } from '../timers';
import { OscBridgeClient, reconnectDelay } from './oscBridgeClient';

let factory: ReturnType<typeof socketFactory>;
let commands: string[];
let client: OscBridgeClient;
const drums = { kick: true, kickIntensity: 0.7, kickEnvelope: 0.5, clickEnvelope: 0.1, kickThreshold: 0.3, clickThreshold: 0.2, estimatedBPM: 126 };

function make(native = true) {
  factory = socketFactory();
  commands = [];
  client = new OscBridgeClient({
    url: () => 'ws://127.0.0.1:9998',
    openSocket: factory.open,
    invoke: native
      ? async (command) => {
          commands.push(command);
          return null;
        }
      : undefined,
    timers: { ...realTimers, now: () => Date.now() },
    wallClock: () => 1_700_000_000_123.7,
  });
  client.start();
}
const settle = () => vi.advanceTimersByTimeAsync(0);
const sentTypes = (i = -1) => factory.sockets.at(i)!.sent.map((m) => JSON.parse(m).type);

beforeEach(() => vi.useFakeTimers({ now: 0 }));
afterEach(() => {
  client?.dispose();
  vi.useRealTimers();
});

describe('lighting bridge client', () => {
  it('reconnect delays grow from 1 s by 1.5 to 10 s', () => {
    expect([0, 1, 2, 3, 4, 5, 6, 7, 100].map(reconnectDelay)).toEqual([1000, 1500, 2250, 3375, 5062.5, 7593.75, 10000, 10000, 10000]);
  });

  it('at start stops the bridge; enabling starts it, waits 100 ms, connects and sends the config twice', async () => {
    make();
    await settle();
    expect(commands).toEqual(['stop_osc_bridge']);
    client.setEnabled(true);
    await settle();
    expect(commands).toEqual(['stop_osc_bridge', 'start_osc_bridge']);
    await vi.advanceTimersByTimeAsync(99);
    expect(factory.sockets).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(factory.sockets.map((s) => s.url)).toEqual(['ws://127.0.0.1:9998']);
    factory.last().open();
    expect(client.getState().connected).toBe(true);
    expect(sentTypes()).toEqual(['config']);
    await vi.advanceTimersByTimeAsync(100);
    expect(sentTypes()).toEqual(['config', 'config']);
  });

  it('retries with back-off while enabled; disabling cancels a pending retry for good', async () => {
    make();
    client.setEnabled(true);
    await vi.advanceTimersByTimeAsync(100);
    const attemptsAt: number[] = [];
    for (let i = 0; i < 4; i++) {
      attemptsAt.push(Date.now());
      factory.last().drop();
      const count = factory.sockets.length;
      while (factory.sockets.length === count) await vi.advanceTimersByTimeAsync(250);
    }
    const gaps = attemptsAt.slice(1).map((t, i) => t - attemptsAt[i]);
    expect(gaps).toEqual([1000, 1500, 2250]);
    // An open resets the count: the next retry comes 1 s after the drop, not 3.375 s.
    factory.last().open();
    factory.last().drop();
    await vi.advanceTimersByTimeAsync(999);
    expect(factory.sockets).toHaveLength(5);
    await vi.advanceTimersByTimeAsync(1);
    expect(factory.sockets).toHaveLength(6);
    factory.last().drop();
    await vi.advanceTimersByTimeAsync(1499);
    client.setEnabled(false);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(factory.sockets).toHaveLength(6); // the first and five retries, none after disabling
    expect(commands.at(-1)).toBe('stop_osc_bridge');
  });

  it('in a browser runs no command', async () => {
    make(false);
    client.setEnabled(true);
    await settle();
    expect(factory.sockets).toHaveLength(1);
    expect(commands).toEqual([]);
  });

  it('sends energy with the levels as reported (gain applied once) and only while open', async () => {
    make();
    client.setEnabled(true);
    await vi.advanceTimersByTimeAsync(100);
    client.onEnergyUpdate(60, 40, 20, 10, drums); // connecting: nothing sent or queued
    expect(client.getReport()).toMatchObject({ energy: 60, kick: true, estimatedBPM: 126 });
    factory.last().open();
    client.onEnergyUpdate(100, 40.5, 20, 10, drums);
    const energy = factory.last().sent.at(-1)!;
    expect(energy).toBe(
      '{"type":"energy","energy":100,"bass":40.5,"mid":20,"high":10,"timestamp":1700000000123,' +
        '"drums":{"kick":true,"kickIntensity":0.7,"kickEnvelope":0.5,"clickEnvelope":0.1,"kickThreshold":0.3,"clickThreshold":0.2,"estimatedBPM":126}}',
    );
    expect(sentTypes()).toEqual(['config', 'energy']);
  });

  it('sends an edit once committed and valid; a refused one shows as an error and is not sent', async () => {
    make();
    client.setEnabled(true);
    await vi.advanceTimersByTimeAsync(100);
    factory.last().open();
    await vi.advanceTimersByTimeAsync(100);
    const sent = () => factory.last().sent.map((m) => JSON.parse(m)).filter((m) => m.type === 'config');
    expect(sent()).toHaveLength(2);

    // Typing a cue address key by key, with pauses, sends nothing until committed.
    for (const text of ['/l', '/li', '/light/', '/light/cue 7']) {
      client.setSetting('cueLow', text);
      await vi.advanceTimersByTimeAsync(5000);
    }
    expect(sent()).toHaveLength(2);
    client.commit(); // blur
    expect(sent()).toHaveLength(3);
    expect(sent()[2].cueLow).toEqual({ address: '/light/cue', argument: 7 });

    client.setSetting('oscPort', '70000');
    client.commit(); // Enter
    expect(client.getState().error).toBe('OSC port 70000 is above 65535');
    expect(sent()).toHaveLength(3);
    client.setSetting('oscPort', '9000');
    client.commit();
    expect(client.getState().error).toBeNull();
    expect(sent().at(-1)).toMatchObject({ oscPort: 9000, cueLow: { address: '/light/cue', argument: 7 } });
    client.commit(); // nothing changed: nothing more sent
    expect(sent()).toHaveLength(4);

    // A reconnect sends the last good settings, not the invalid ones typed since.
    client.setSetting('cueHigh', '/x 2.5');
    client.commit();
    expect(client.getState().error).toContain('High Energy');
    factory.last().drop();
    await vi.advanceTimersByTimeAsync(1000);
    factory.last().open();
    expect(JSON.parse(factory.last().sent[0])).toMatchObject({ oscPort: 9000, cueHigh: { address: '/show/cue/index', argument: 5 } });
  });
});
