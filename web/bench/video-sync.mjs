// How closely the video follows a playing DJ deck: the deck-bridge simulator plays deck 2 as
// master from 20 s on; the application's scene (control stage, headless Chromium, real clock)
// syncs a 60 s test clip to it. Reports the video's offset from the deck's true position,
// in frames of the 30 fps clip, from 2 s after the page published the first deck status on
// (a page still loading gets to that status well after the bridge sent it).
// Run inside its own network namespace (the simulator takes port 9999):
//   node web/bench/video-sync.mjs
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, openStage, startServer } from '../tests/e2e/visuals-harness.mjs';
import { startDeckBridge } from '../tests/e2e/deckSimulator.mjs';

const FPS = 30;
const CLIP_S = 60;
const DECK_START_S = 20;
const work = mkdtempSync(join(tmpdir(), 'sivra-sync-bench-'));
const clip = join(work, 'clip.mp4');
execFileSync('ffmpeg', ['-loglevel', 'error', '-f', 'lavfi', '-i', `testsrc=size=320x180:rate=${FPS}:duration=${CLIP_S}`, '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-g', String(FPS), '-movflags', '+faststart', clip]);
const body = readFileSync(clip);

const deck = { deck: 2, trackLoaded: true, trackPlaying: true, trackPaused: false, looping: false, title: 'Bench', artist: 'Sivra', bpm: 120, isMaster: true, isOnAir: true, beatInMeasure: 1, duration: 300, trackTime: DECK_START_S };
const decks = await startDeckBridge({ steps: [{ at: 0, play: deck, every: 250, until: 15_000 }] });
let connectedAt = 0;
decks.server.on('connection', () => (connectedAt = Date.now()));
const server = await startServer();
const browser = await launchBrowser();
try {
  const { page } = await openStage(browser.context, server.url, {
    stage: 'control-stage.html',
    realClock: true,
    query: '?videoUrl=/bench-clip.mp4&videoSyncEnabled=true&cymaticVisibility=0&videoVisibility=1',
    route: async (p) => {
      await p.route('**/bench-clip.mp4', (r) => r.fulfill({ status: 200, contentType: 'video/mp4', body }));
      // The player's canvas is no element of the page: keep every canvas made, to read its clock.
      await p.addInitScript(() => {
        const make = document.createElement.bind(document);
        window.__canvases = [];
        document.createElement = (name, options) => {
          const el = make(name, options);
          if (String(name).toLowerCase() === 'canvas') window.__canvases.push(el);
          return el;
        };
        window.__firstDeckStatusAt = 0;
        const Socket = window.WebSocket;
        window.WebSocket = class extends Socket {
          constructor(...args) {
            super(...args);
            this.addEventListener('message', (e) => {
              if (!window.__firstDeckStatusAt && typeof e.data === 'string' && e.data.includes('"deckStatus"')) window.__firstDeckStatusAt = Date.now();
            });
          }
        };
      });
    },
  });
  await decks.waitForConnections(1);
  const samples = [];
  const end = Date.now() + 8000;
  while (Date.now() < end) {
    const s = await page.evaluate(() => {
      const player = window.__canvases.find((c) => c.__webcodecs);
      return player ? { t: Date.now(), time: player.currentTime, rate: player.playbackRate ?? 1, ready: player.readyState } : null;
    });
    if (s) samples.push(s);
    await page.waitForTimeout(100);
  }
  const firstStatusAt = await page.evaluate(() => window.__firstDeckStatusAt);
  if (!firstStatusAt) throw new Error('no deck status reached the page');
  // A deck's first status is published 150 ms after the page handled it.
  const from = firstStatusAt + 150 + 2000;
  const offsets = samples
    .filter((s) => s.t >= from && s.ready >= 2)
    .map((s) => {
      const deckAt = (DECK_START_S + (s.t - connectedAt) / 1000) % CLIP_S;
      return (s.time - deckAt) * FPS;
    });
  if (process.env.SYNC_BENCH_TRACE) console.log(`first deck status handled ${firstStatusAt - connectedAt} ms after the connection`);
  if (process.env.SYNC_BENCH_TRACE) console.log(offsets.map((o) => o.toFixed(1)).join(" "));
  const abs = offsets.map(Math.abs);
  const mean = abs.reduce((a, b) => a + b, 0) / Math.max(1, abs.length);
  const within = abs.filter((x) => x <= 1).length;
  console.log(`video sync after 2 s: ${abs.length} samples over ${(samples.at(-1).t - from) / 1000 | 0} s; offset mean ${mean.toFixed(2)} frames, ` +
    `max ${Math.max(...abs).toFixed(2)} frames, within 1 frame ${within}/${abs.length} (mean signed ${(offsets.reduce((a, b) => a + b, 0) / Math.max(1, offsets.length)).toFixed(2)}, positive: video ahead)`);
} finally {
  await browser.close();
  await server.close();
  await decks.close();
  rmSync(work, { recursive: true, force: true });
}
