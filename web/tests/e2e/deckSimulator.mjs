// The deck-bridge simulator in the test process, on the port the application uses (the
// tests run in their own network namespace), with helpers to wait for the page's connection.
import { startSimulator } from '../../tooling/deckBridgeSimulator.mjs';
import { until } from './until.mjs';

export async function startDeckBridge({ port = 9999, steps = [] } = {}) {
  const sim = startSimulator({ port, steps });
  await sim.ready;
  let connections = 0;
  sim.server.on('connection', () => connections++);
  return {
    ...sim,
    connections: () => connections,
    /** Resolves once `n` connections have been made in all (reconnects count). */
    async waitForConnections(n) {
      await until(() => connections >= n, `${n} deck bridge connections (${connections} so far)`);
    },
  };
}

export const masterDeck = (deck, change = {}) => ({
  type: 'deckStatus',
  payload: {
    deck,
    trackLoaded: true,
    trackPlaying: true,
    trackPaused: false,
    looping: false,
    title: 'Laser Grid',
    artist: 'Tavrilume',
    bpm: 126,
    isMaster: true,
    isOnAir: true,
    beatInMeasure: 1,
    duration: 240,
    trackTime: 10,
    ...change,
  },
});
