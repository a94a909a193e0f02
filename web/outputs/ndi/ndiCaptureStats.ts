// Capture statistics and the adaptive capture rate. Counts run since the capture started;
// sample lists keep the last 60 timings of each kind.
import { NDI_RATE_LADDER } from './ndiTypes';

export type NdiStressState = 'normal' | 'degraded' | 'recovered';

export interface NdiCaptureStats {
  framesSent: number;
  framesDroppedBusy: number;
  workerMsSamples: number[];
  getImageDataMsSamples: number[];
  bitmapCreateMsSamples: number[];
  currentFps: number;
  targetFps: number;
  stressedFrameCount: number;
  recoveryFrameCount: number;
  highDropRatioFrameCount: number;
  stressState: NdiStressState;
  lastStepDownTime: number;
}

export const SAMPLE_LIMIT = 60;
const HIGH_DROP_RATIO = 0.25;
const HIGH_DROP_FRAMES = 60;
const STRESSED_WORKER_P95_MS = 20;
const STRESSED_FRAMES = 30;
const RECOVERY_FRAMES = 90;
const RECOVERY_PAUSE_MS = 4000;

export function createNdiCaptureStats(targetFps: number): NdiCaptureStats {
  return {
    framesSent: 0,
    framesDroppedBusy: 0,
    workerMsSamples: [],
    getImageDataMsSamples: [],
    bitmapCreateMsSamples: [],
    currentFps: targetFps,
    targetFps,
    stressedFrameCount: 0,
    recoveryFrameCount: 0,
    highDropRatioFrameCount: 0,
    stressState: 'normal',
    lastStepDownTime: 0,
  };
}

/** Back to the start of a capture, keeping the target. */
export function resetNdiCaptureStats(stats: NdiCaptureStats): void {
  Object.assign(stats, createNdiCaptureStats(stats.targetFps));
}

/** A new configured rate starts the adaptive rate over at it. */
export function retargetNdiCaptureStats(stats: NdiCaptureStats, frameRate: number): void {
  if (stats.targetFps === frameRate) return;
  stats.targetFps = frameRate;
  stats.currentFps = frameRate;
  stats.stressState = 'normal';
  stats.stressedFrameCount = 0;
  stats.recoveryFrameCount = 0;
}

export function pushSample(list: number[], value: number): void {
  list.push(value);
  if (list.length > SAMPLE_LIMIT) list.splice(0, list.length - SAMPLE_LIMIT);
}

/** One decimal place, halves rounded up. */
export function oneDecimal(x: number): number {
  return Math.round(x * 10) / 10;
}

/** The element at floor(0.95 n) in ascending order, or the largest when that one is 0. */
export function p95(list: readonly number[]): number {
  if (list.length === 0) return 0;
  const sorted = [...list].sort((a, b) => a - b);
  const at = sorted[Math.floor(0.95 * sorted.length)];
  return oneDecimal(at === 0 ? sorted[sorted.length - 1] : at);
}

export function average(list: readonly number[]): number {
  if (list.length === 0) return 0;
  let sum = 0;
  for (const v of list) sum += v;
  return oneDecimal(sum / list.length);
}

export function busyDropRatio(stats: NdiCaptureStats): number {
  const total = stats.framesSent + stats.framesDroppedBusy;
  return total === 0 ? 0 : stats.framesDroppedBusy / total;
}

function rungIndex(fps: number): number {
  const i = NDI_RATE_LADDER.indexOf(fps as (typeof NDI_RATE_LADDER)[number]);
  if (i >= 0) return i;
  // A rate off the ladder sits between rungs: the next slower rung is the first one below it.
  const below = NDI_RATE_LADDER.findIndex((r) => r < fps);
  return below < 0 ? NDI_RATE_LADDER.length - 1 : below - 0.5;
}

function stepDown(stats: NdiCaptureStats, now: number): boolean {
  const i = rungIndex(stats.currentFps);
  if (i >= NDI_RATE_LADDER.length - 1) return false;
  stats.currentFps = NDI_RATE_LADDER[Math.floor(i + 1)];
  stats.stressState = 'degraded';
  stats.lastStepDownTime = now;
  return true;
}

function stepUp(stats: NdiCaptureStats): void {
  const i = rungIndex(stats.currentFps);
  const faster = NDI_RATE_LADDER[Math.ceil(i - 1)];
  // Never above the target, which need not be on the ladder.
  stats.currentFps = faster === undefined || faster > stats.targetFps ? stats.targetFps : faster;
}

/** Runs after every delivered frame: steps the capture rate down under load and back up after it. */
export function adaptNdiRate(stats: NdiCaptureStats, now: number): void {
  const ratio = busyDropRatio(stats);
  if (ratio > HIGH_DROP_RATIO) {
    stats.highDropRatioFrameCount += 1;
    if (stats.highDropRatioFrameCount >= HIGH_DROP_FRAMES) {
      if (stepDown(stats, now)) {
        stats.highDropRatioFrameCount = 0;
        stats.stressedFrameCount = 0;
      }
      return;
    }
  } else {
    stats.highDropRatioFrameCount = 0;
  }

  if (p95(stats.workerMsSamples) > STRESSED_WORKER_P95_MS) {
    stats.stressedFrameCount += 1;
    stats.recoveryFrameCount = 0;
    if (stats.stressedFrameCount >= STRESSED_FRAMES && stepDown(stats, now)) stats.stressedFrameCount = 0;
    return;
  }

  stats.recoveryFrameCount += 1;
  stats.stressedFrameCount = 0;
  if (stats.recoveryFrameCount < RECOVERY_FRAMES || now - stats.lastStepDownTime < RECOVERY_PAUSE_MS) return;
  if (stats.currentFps < stats.targetFps) {
    stepUp(stats);
    stats.stressState = stats.currentFps === stats.targetFps ? 'normal' : 'recovered';
    stats.recoveryFrameCount = 0;
  } else if (stats.stressState !== 'normal') {
    stats.stressState = 'normal';
  }
}

export interface NdiStatsReport {
  health: '🔥' | '⚠️' | '✅';
  framesSent: number;
  framesDroppedBusy: number;
  dropRatio: number;
  currentFps: number;
  targetFps: number;
  stressState: NdiStressState;
  workerMsAvg: number;
  workerMsP95: number;
  getImageDataMsAvg: number;
  getImageDataMsP95: number;
  bitmapCreateMsAvg: number;
  bitmapCreateMsP95: number;
}

export function ndiStatsReport(stats: NdiCaptureStats): NdiStatsReport {
  const ratio = busyDropRatio(stats);
  const workerP95 = p95(stats.workerMsSamples);
  const readBackP95 = p95(stats.getImageDataMsSamples);
  const health = ratio > 0.25 || readBackP95 > 25 ? '🔥' : ratio >= 0.05 || workerP95 >= 16 ? '⚠️' : '✅';
  return {
    health,
    framesSent: stats.framesSent,
    framesDroppedBusy: stats.framesDroppedBusy,
    dropRatio: oneDecimal(ratio * 100),
    currentFps: stats.currentFps,
    targetFps: stats.targetFps,
    stressState: stats.stressState,
    workerMsAvg: average(stats.workerMsSamples),
    workerMsP95: workerP95,
    getImageDataMsAvg: average(stats.getImageDataMsSamples),
    getImageDataMsP95: readBackP95,
    bitmapCreateMsAvg: average(stats.bitmapCreateMsSamples),
    bitmapCreateMsP95: p95(stats.bitmapCreateMsSamples),
  };
}
