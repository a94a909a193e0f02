// @vitest-environment node
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { fileURLToPath } from 'node:url';
import { describe, expect, it, onTestFinished } from 'vitest';
import WebSocket from 'ws';
import { startSimulator } from './deckBridgeSimulator.mjs';

const simulatorPath = fileURLToPath(new URL('./deckBridgeSimulator.mjs', import.meta.url));

// A signalled simulator closes and exits at once (a client that ignores the close is cut off after
// 1 s): a few seconds is a generous bound even on a busy machine, and a simulator that hangs fails
// with what it did not do instead of with the runner's own time-out.
const EXIT_BOUND_MS = 8000;

function within<T>(promise: Promise<T>, what: string): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} within ${EXIT_BOUND_MS / 1000} s`)), EXIT_BOUND_MS);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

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

  it.each(['SIGTERM', 'SIGINT'] as const)('on %s closes its connected client and exits', async (signal) => {
    // Standard input stays open, as a terminal's does: it alone would keep the process up.
    const sim = spawn(process.execPath, [simulatorPath, '--port', '0'], { stdio: ['pipe', 'pipe', 'inherit'] });
    const exited = once(sim, 'exit') as Promise<[number | null, NodeJS.Signals | null]>;
    let client: WebSocket | undefined;
    // Also when the test times out: a simulator left running would hold its port and the run.
    onTestFinished(() => {
      client?.terminate();
      if (sim.exitCode === null && sim.signalCode === null) sim.kill('SIGKILL');
    });
    let output = '';
    sim.stdout.setEncoding('utf8');
    const port = await new Promise<number>((resolve, reject) => {
      sim.stdout.on('data', (chunk: string) => {
        output += chunk;
        const listening = /listening on 127\.0\.0\.1:(\d+)/.exec(output);
        if (listening) resolve(Number(listening[1]));
      });
      sim.once('exit', () => reject(new Error(`the simulator exited before listening: ${output}`)));
    });
    client = new WebSocket(`ws://127.0.0.1:${port}`);
    const closed = once(client, 'close') as Promise<[number, Buffer]>;
    await once(client, 'open');
    // The simulator has counted the client once it says so.
    await new Promise<void>((resolve) => {
      const seen = () => output.includes('client connected') && resolve();
      sim.stdout.on('data', seen);
      seen();
    });
    sim.kill(signal);
    const [[code], [exitCode, exitSignal]] = await Promise.all([
      within(closed, `after ${signal} the simulator did not close its connected client`),
      within(exited, `after ${signal} the simulator did not exit`),
    ]);
    expect(code).toBe(1001);
    expect([exitCode, exitSignal]).toEqual([0, null]);
  });
});
