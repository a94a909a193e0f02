import { describe, expect, it } from 'vitest';
import { adaptNdiRate, createNdiCaptureStats, ndiStatsReport, p95, pushSample, type NdiCaptureStats } from './ndiCaptureStats';

// One phase of steady load. A phase starts with the worker's recent timings all at its own
// value, so each phase is judged on its own load rather than on the tail of the last one.
function run(stats: NdiCaptureStats, frames: number, now: number, workerMs: number, dropsPerFrame = 0) {
  stats.workerMsSamples.length = 0;
  for (let i = 0; i < 60; i++) pushSample(stats.workerMsSamples, workerMs);
  for (let i = 0; i < frames; i++) {
    stats.framesDroppedBusy += dropsPerFrame;
    stats.framesSent += 1;
    pushSample(stats.workerMsSamples, workerMs);
    adaptNdiRate(stats, now);
  }
}

describe('adaptNdiRate', () => {
  interface Case {
    name: string;
    target: number;
    steps: [frames: number, at: number, workerMs: number, drops?: number][];
    fps: number;
    state: string;
  }
  const cases: Case[] = [
    { name: 'light load stays at the target', target: 60, steps: [[300, 10_000, 5]], fps: 60, state: 'normal' },
    { name: 'a slow worker for 29 frames does not step yet', target: 60, steps: [[29, 1000, 30]], fps: 60, state: 'normal' },
    { name: 'a slow worker for 30 frames steps down once', target: 60, steps: [[30, 1000, 30]], fps: 30, state: 'degraded' },
    { name: 'a slow worker for 60 frames steps down twice', target: 60, steps: [[60, 1000, 30]], fps: 25, state: 'degraded' },
    { name: 'the last rung is the floor', target: 60, steps: [[600, 1000, 30]], fps: 15, state: 'degraded' },
    // Recovery: 90 light frames and 4 s since the last step, one rung at a time, never above the target.
    { name: '30 stepped to 25 recovers to 30', target: 30, steps: [[30, 1000, 30], [60, 5000, 1], [90, 5000, 1]], fps: 30, state: 'normal' },
    { name: 'and stays at 30 however long it stays light', target: 30, steps: [[30, 1000, 30], [60, 5000, 1], [1000, 9000, 1]], fps: 30, state: 'normal' },
    { name: 'no recovery within 4 s of the step', target: 30, steps: [[30, 1000, 30], [60, 4999, 1], [200, 4999, 1]], fps: 25, state: 'degraded' },
    { name: 'one rung up short of the target is "recovered"', target: 60, steps: [[60, 1000, 30], [60, 6000, 1], [90, 6000, 1]], fps: 30, state: 'recovered' },
    // Busy drops: a ratio above 0.25 for 60 delivered frames steps down and restarts the count.
    { name: 'busy drops for 59 frames', target: 60, steps: [[59, 1000, 1, 1]], fps: 60, state: 'normal' },
    { name: 'busy drops for 60 frames step once', target: 60, steps: [[60, 1000, 1, 1]], fps: 30, state: 'degraded' },
    { name: 'busy drops for 120 frames step twice', target: 60, steps: [[120, 1000, 1, 1]], fps: 25, state: 'degraded' },
  ];
  it.each(cases)('$name', ({ target, steps, fps, state }) => {
    const stats = createNdiCaptureStats(target);
    for (const [frames, at, ms, drops] of steps) run(stats, frames, at, ms, drops);
    expect(stats.currentFps).toBe(fps);
    expect(stats.stressState).toBe(state);
  });

  it('a drop ratio of exactly 0.25 is not high', () => {
    const stats = createNdiCaptureStats(60);
    stats.framesSent = 300;
    stats.framesDroppedBusy = 100;
    for (let i = 0; i < 100; i++) adaptNdiRate(stats, 1000);
    expect(stats.highDropRatioFrameCount).toBe(0);
    expect(stats.currentFps).toBe(60);
  });
});

describe('statistics', () => {
  it('p95 is the element at floor(0.95 n), or the largest when that one is 0', () => {
    expect(p95([])).toBe(0);
    expect(p95(Array.from({ length: 20 }, (_, i) => i + 1))).toBe(20);
    expect(p95([5, 1, 3, 2, 4, 6, 7, 8, 9, 10])).toBe(10);
    expect(p95([0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7])).toBe(7);
    expect(p95([1.25, 1.25])).toBe(1.3);
  });

  it('keeps the last 60 samples', () => {
    const list: number[] = [];
    for (let i = 0; i < 61; i++) pushSample(list, i);
    expect(list.length).toBe(60);
    expect(list[0]).toBe(1);
  });

  it('reports health, the drop ratio in percent and the averages', () => {
    const stats = createNdiCaptureStats(60);
    expect(ndiStatsReport(stats).health).toBe('✅');
    stats.framesSent = 95;
    stats.framesDroppedBusy = 5;
    pushSample(stats.workerMsSamples, 4);
    pushSample(stats.workerMsSamples, 5);
    let r = ndiStatsReport(stats);
    expect([r.health, r.dropRatio, r.workerMsAvg, r.workerMsP95]).toEqual(['⚠️', 5, 4.5, 5]);
    stats.framesDroppedBusy = 40;
    expect(ndiStatsReport(stats).health).toBe('🔥');
    stats.framesDroppedBusy = 0;
    pushSample(stats.getImageDataMsSamples, 26);
    expect(ndiStatsReport(stats).health).toBe('🔥');
    stats.getImageDataMsSamples.length = 0;
    pushSample(stats.workerMsSamples, 16);
    r = ndiStatsReport(stats);
    expect(r.health).toBe('⚠️');
  });
});
