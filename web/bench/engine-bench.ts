// Per-frame cost of the audio engine in the browser: one `update` with the main, kick and
// click readers, fed from native payloads through the substitute analysers as inside the
// application. Results go to window.__benchResult for the runner to print.
import { AudioEngine } from '../audio/AudioEngine';
import { NativeClickAnalyser, NativeKickAnalyser, NativeLevelsAnalyser } from '../audio/nativeAnalysers';
import type { AudioLevelsPayload } from '../audio/types';

declare global {
  interface Window {
    __benchResult?: { name: string; frames: number; nsPerFrame: number; nsPerFrameWithPayload: number }[];
  }
}

function payloadAt(frame: number): AudioLevelsPayload {
  const beat = frame % 30; // a kick every 30 frames (120 BPM at 60 fps)
  const bass = 15 + 75 * Math.exp(-beat / 4);
  const high = 10 + 40 * Math.exp(-((frame + 15) % 30) / 2);
  return {
    bass,
    mid: 30,
    high,
    energy: 0.5 * bass + 10.5 + 0.15 * high,
    kick_intensity: beat === 0 ? 0.8 : 0,
    click_intensity: (frame + 15) % 30 === 0 ? 0.6 : 0,
  };
}

function run(frames: number) {
  const levels = new NativeLevelsAnalyser();
  const kick = new NativeKickAnalyser(levels);
  const click = new NativeClickAnalyser(levels);
  const engine = new AudioEngine();
  const main = new Uint8Array(256);
  const kickBytes = new Uint8Array(128);
  const clickBytes = new Uint8Array(128);
  const payloads = Array.from({ length: 300 }, (_, i) => payloadAt(i));

  // warm up the JIT
  for (let i = 0; i < 5000; i++) {
    levels.updateFromLevels(payloads[i % 300]);
    engine.update(levels, main, 16, kick, kickBytes, click, clickBytes);
  }

  const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const rounds = 7;
  const perRound = Math.floor(frames / rounds);
  const updateTimes: number[] = [];
  const payloadTimes: number[] = [];
  for (let round = 0; round < rounds; round++) {
    levels.updateFromLevels(payloads[round]);
    let t0 = performance.now();
    for (let i = 0; i < perRound; i++) engine.update(levels, main, 16, kick, kickBytes, click, clickBytes);
    updateTimes.push(((performance.now() - t0) * 1e6) / perRound);

    t0 = performance.now();
    for (let i = 0; i < perRound; i++) {
      levels.updateFromLevels(payloads[i % 300]);
      engine.update(levels, main, 16, kick, kickBytes, click, clickBytes);
    }
    payloadTimes.push(((performance.now() - t0) * 1e6) / perRound);
  }
  const updateOnly = median(updateTimes);
  const withPayload = median(payloadTimes);
  return { updateOnly, withPayload, state: engine.getState() };
}

const frames = 700_000;
const result = run(frames);
window.__benchResult = [
  {
    name: 'AudioEngine.update (levels + kick + click readers)',
    frames,
    nsPerFrame: Math.round(result.updateOnly),
    nsPerFrameWithPayload: Math.round(result.withPayload),
  },
];
document.body.textContent = JSON.stringify(window.__benchResult);
