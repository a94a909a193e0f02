// The lighting reporter's cost per frame: the throttle's decision on a quiet frame, and a
// frame that reports through the client into an open socket (levels, drums, JSON, send).
// Run: cd web && npx vitest bench --run energyReporter
import { bench, describe } from 'vitest';
import { socketFactory } from '../../testing/fakeSocket';
import { realTimers } from '../timers';
import { createReporterMemory, remember, reportedLevel, shouldReport } from './energyReporter';
import { OscBridgeClient } from './oscBridgeClient';

const levels = Array.from({ length: 600 }, (_, i) => 0.4 + 0.3 * Math.sin(i / 17) + 0.05 * Math.sin(i / 3));
const drums = { kick: false, kickIntensity: 0, kickEnvelope: 0.2, clickEnvelope: 0.1, kickThreshold: 0.3, clickThreshold: 0.2, estimatedBPM: 126 };

describe('energy reporter per frame', () => {
  const quiet = createReporterMemory();
  remember(quiet, 50, 50, 50, 50, 0, 0);
  bench('a frame that does not report (throttle decision)', () => {
    const E = reportedLevel(0.5, 1);
    shouldReport(quiet, E, E, E, E, false, 0, 100);
  });

  const factory = socketFactory();
  const client = new OscBridgeClient({ url: () => 'ws://x', openSocket: factory.open, timers: realTimers, wallClock: () => Date.now() });
  client.setEnabled(true);
  factory.last().open();
  const memory = createReporterMemory();
  let frame = 0;
  let t = 0;
  bench('a frame of music: decision, and on a report the message to the bridge', () => {
    const x = levels[frame++ % levels.length];
    t += 16.7;
    const E = reportedLevel(x, 1.2);
    const B = reportedLevel(x * 0.9, 1.2);
    const M = reportedLevel(x * 0.7, 1.2);
    const H = reportedLevel(x * 0.5, 1.2);
    if (!shouldReport(memory, E, B, M, H, false, 0, t)) return;
    client.onEnergyUpdate(E, B, M, H, { ...drums });
    remember(memory, E, B, M, H, 0, t);
    if (factory.last().sent.length > 1000) factory.last().sent.length = 0;
  });
});
