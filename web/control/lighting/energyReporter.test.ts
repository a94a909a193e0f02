import { describe, expect, it } from 'vitest';
import { createReporterMemory, remember, reportedLevel, shouldReport } from './energyReporter';

describe('energy reporter', () => {
  it.each([
    [0.3, 2, 60],
    [0.6, 2, 100],
    [1, 1, 100],
    [0.5, 0, 0],
    [0.004, 1, 0.4],
  ])('a lighting level of %d with gain %d is reported as %d (gain once, capped at 100)', (level, gain, expected) => {
    expect(reportedLevel(level, gain)).toBeCloseTo(expected);
  });

  const base = { E: 50, B: 50, M: 50, H: 50 };
  it.each([
    { name: 'a kick', last: base, now: { ...base }, kick: true, intensity: 0, lastKi: 0, at: 10, report: true },
    { name: 'a move of 0.25 is not enough', last: base, now: { ...base, M: 50.25 }, kick: false, intensity: 0, lastKi: 0, at: 10, report: false },
    { name: 'a move above 0.25', last: base, now: { ...base, H: 49.7 }, kick: false, intensity: 0, lastKi: 0, at: 10, report: true },
    { name: 'energy falling through 1', last: { ...base, E: 1.1 }, now: { ...base, E: 0.95 }, kick: false, intensity: 0, lastKi: 0, at: 10, report: true },
    { name: 'bass falling through 1', last: { ...base, B: 1.1 }, now: { ...base, B: 0.95 }, kick: false, intensity: 0, lastKi: 0, at: 10, report: true },
    { name: 'kick strength 0.30 → 0.36', last: base, now: base, kick: false, intensity: 0.36, lastKi: 0.3, at: 10, report: true },
    { name: 'kick strength 0.02 → 0.09', last: base, now: base, kick: false, intensity: 0.09, lastKi: 0.02, at: 10, report: false },
    { name: 'nothing for 499 ms', last: base, now: base, kick: false, intensity: 0, lastKi: 0, at: 499, report: false },
    { name: 'the 500 ms heartbeat', last: base, now: base, kick: false, intensity: 0, lastKi: 0, at: 500, report: true },
  ])('$name → $report', ({ last, now, kick, intensity, lastKi, at, report }) => {
    const m = createReporterMemory();
    remember(m, last.E, last.B, last.M, last.H, lastKi, 0);
    expect(shouldReport(m, now.E, now.B, now.M, now.H, kick, intensity, at)).toBe(report);
  });

  it('a kick on consecutive frames reports on each; a quiet stretch only every 500 ms', () => {
    const m = createReporterMemory();
    let reports = 0;
    for (let frame = 0; frame < 120; frame++) {
      const t = 1000 + frame * 16.7;
      const kick = frame < 3;
      if (shouldReport(m, 20, 20, 20, 20, kick, kick ? 0.8 : 0.8, t)) {
        reports++;
        remember(m, 20, 20, 20, 20, 0.8, t);
      }
    }
    // Three kick frames, then heartbeats at 500 ms spacing over the remaining ~1.95 s.
    expect(reports).toBe(3 + 3);
  });
});
