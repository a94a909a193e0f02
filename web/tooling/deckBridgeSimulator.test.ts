// @vitest-environment node
import { describe, expect, it } from 'vitest';
import WebSocket from 'ws';
import { startSimulator } from './deckBridgeSimulator.mjs';

describe('deck-bridge simulator', () => {
  it('a playing deck sent late by a busy process reports the position of the sending, not of its schedule', async () => {
    const sim = startSimulator({ port: 0, steps: [{ at: 0, play: { deck: 2, trackPlaying: true, trackTime: 20 }, every: 100, until: 100 }] });
    const port = await sim.ready;
    // Holds the process's thread once the script has been scheduled: every send comes 300 ms late or more.
    sim.server.once('connection', () => {
      const until = performance.now() + 300;
      while (performance.now() < until);
    });
    const client = new WebSocket(`ws://127.0.0.1:${port}`);
    try {
      const first = await new Promise<{ payload: { trackTime: number } }>((resolve, reject) => {
        client.once('message', (data) => resolve(JSON.parse(String(data))));
        client.once('error', reject);
      });
      expect(first.payload.trackTime).toBeGreaterThanOrEqual(20.3);
    } finally {
      client.close();
      await sim.close();
    }
  });
});
