#!/usr/bin/env node
// Deck-bridge simulator: test equipment, and a way to try the application without DJ players.
// Listens on 127.0.0.1 (port 9999 unless --port is given) and plays a JSON script of timed
// messages to every client, each client from the moment it connects. Lines of JSON typed on
// standard input go to every connected client at once.
//
//   node web/tooling/deckBridgeSimulator.mjs [--port N] [--loop] [script.json]
//
// A script is a JSON array of steps, `at` in milliseconds from the client's connection:
//   { "at": 0, "send": { "type": "newMasterTrack", "payload": { ... } } }
//   { "at": 0, "play": { "deck": 2, "trackTime": 12, ... }, "every": 250, "until": 60000 }
// A "play" step sends a deckStatus with that payload every `every` ms until `until`, its
// trackTime (and beatInMeasure, given a bpm) moving on with the clock, as a playing deck's do.
import { readFileSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { WebSocketServer } from 'ws';

function parseArgs(argv) {
  const options = { port: 9999, loop: false, script: null };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    if (arg === '--port') options.port = Number(argv[++i]);
    else if (arg.startsWith('--port=')) options.port = Number(arg.slice(7));
    else if (arg === '--loop') options.loop = true;
    else if (arg === '--help' || arg === '-h') options.help = true;
    else options.script = arg;
  }
  if (!Number.isInteger(options.port) || options.port < 0 || options.port > 65535) throw new Error(`bad port: ${options.port}`);
  return options;
}

export function loadScript(path) {
  const steps = JSON.parse(readFileSync(path, 'utf8'));
  if (!Array.isArray(steps)) throw new Error(`${path}: a script is a JSON array of steps`);
  steps.forEach((step, i) => {
    if (typeof step !== 'object' || step === null || typeof step.at !== 'number') throw new Error(`${path}: step ${i} needs a numeric "at"`);
    if (!step.send && !step.play) throw new Error(`${path}: step ${i} needs "send" or "play"`);
    if (step.play && !(step.every > 0)) throw new Error(`${path}: step ${i} plays without a positive "every"`);
  });
  return steps;
}

/** Plays the script to one client; returns a function that stops it. */
export function playScript(socket, steps, loop) {
  const timers = new Set();
  const later = (fn, ms) => {
    const t = setTimeout(() => {
      timers.delete(t);
      fn();
    }, ms);
    timers.add(t);
  };
  const send = (message) => socket.readyState === socket.OPEN && socket.send(JSON.stringify(message));
  const length = Math.max(0, ...steps.map((s) => (s.play ? s.until ?? s.at : s.at)));
  const round = () => {
    const roundStart = performance.now();
    for (const step of steps) {
      if (step.send) later(() => send(step.send), step.at);
      else {
        const until = step.until ?? step.at;
        const startTime = step.play.trackTime ?? 0;
        // A deck reports where it is when it reports: a send that this process gets to late
        // (a busy machine) carries the position of that moment, not of its schedule.
        const status = () => {
          const elapsed = Math.max(0, performance.now() - roundStart - step.at) / 1000;
          const payload = { ...step.play, trackTime: startTime + elapsed };
          // The beat in the bar moves with the tempo from where the step starts it.
          if (step.play.bpm > 0 && step.play.beatInMeasure >= 1) {
            payload.beatInMeasure = ((step.play.beatInMeasure - 1 + Math.floor((elapsed * step.play.bpm) / 60)) % 4) + 1;
          }
          return { type: 'deckStatus', payload };
        };
        for (let t = step.at; t <= until; t += step.every) later(() => send(status()), t);
      }
    }
    if (loop) later(round, length + 1);
  };
  round();
  return () => {
    for (const t of timers) clearTimeout(t);
    timers.clear();
  };
}

export function startSimulator({ port = 9999, steps = [], loop = false, log = () => undefined } = {}) {
  const server = new WebSocketServer({ host: '127.0.0.1', port, maxPayload: 64 * 1024 });
  server.on('connection', (socket, request) => {
    log(`client connected (origin ${request.headers.origin ?? 'none'}), ${server.clients.size} now`);
    const stop = playScript(socket, steps, loop);
    socket.on('close', (code) => {
      log(`client gone (${code}), ${server.clients.size} left`);
      stop();
    });
    socket.on('error', stop);
  });
  const broadcast = (message) => {
    const text = typeof message === 'string' ? message : JSON.stringify(message);
    for (const client of server.clients) if (client.readyState === client.OPEN) client.send(text);
  };
  const ready = new Promise((resolve, reject) => {
    server.once('listening', () => resolve(server.address().port));
    server.once('error', reject);
  });
  return { server, broadcast, ready, close: () => new Promise((r) => server.close(() => r())) };
}

async function main() {
  let options;
  try {
    options = parseArgs(process.argv.slice(2));
  } catch (e) {
    console.error(String(e.message ?? e));
    process.exit(2);
  }
  if (options.help) {
    console.log('usage: deckBridgeSimulator.mjs [--port N] [--loop] [script.json]');
    return;
  }
  const steps = options.script ? loadScript(options.script) : [];
  const sim = startSimulator({ port: options.port, steps, loop: options.loop, log: (line) => console.log(line) });
  let port;
  try {
    port = await sim.ready;
  } catch (e) {
    console.error(`cannot listen on 127.0.0.1:${options.port}: ${e.message}`);
    process.exit(1);
  }
  console.log(`deck bridge simulator listening on 127.0.0.1:${port}`);
  const lines = createInterface({ input: process.stdin });
  lines.on('line', (line) => {
    if (line.trim() === '') return;
    try {
      sim.broadcast(JSON.parse(line));
      console.log(`sent to ${sim.server.clients.size}: ${line.slice(0, 120)}`);
    } catch {
      console.error(`not JSON, not sent: ${line.slice(0, 200)}`);
    }
  });
  // Stopping the simulator takes the deck link down with it: the server's own close waits for
  // every client to leave, so each is told first that the bridge is going away (1001).
  let quitting = false;
  const quit = () => {
    if (quitting) return;
    quitting = true;
    const gone = [...sim.server.clients].map(
      (client) =>
        new Promise((resolve) => {
          if (client.readyState === client.CLOSED) return resolve();
          client.once('close', resolve);
          client.close(1001, 'deck bridge simulator stopped');
        }),
    );
    // A client that never answers the close does not hold the process up.
    setTimeout(() => {
      for (const client of sim.server.clients) client.terminate();
    }, 1000).unref();
    void Promise.all([...gone, sim.close()]).then(() => process.exit(0));
  };
  process.on('SIGTERM', quit);
  process.on('SIGINT', quit);
}

if (import.meta.url === `file://${process.argv[1]}`) void main();
