import type { AnalyserLike } from './types';

export interface SmoothingFactors {
  visual: number;
  osc: number;
}

export interface AudioEngineConfig {
  sensitivity: number;
  fullnessWeight: number;
  kickDecay: number;
  beatSensitivity: number;
  smoothingFactors: SmoothingFactors;
}

export type PartialEngineConfig = Partial<Omit<AudioEngineConfig, 'smoothingFactors'>> & {
  smoothingFactors?: Partial<SmoothingFactors>;
};

export const DEFAULT_ENGINE_CONFIG: AudioEngineConfig = {
  sensitivity: 1,
  fullnessWeight: 0.5,
  kickDecay: 0.85,
  beatSensitivity: 4.5,
  smoothingFactors: { visual: 0.02, osc: 0.5 },
};

export interface BandLevels {
  bass: number;
  mid: number;
  high: number;
  kick: number;
  energy: number;
}

export interface BeatPosition {
  step: number;
  of: 4;
}

export interface BeatState {
  kickHit: boolean;
  kickIntensity: number;
  position: BeatPosition | null;
  isPlaying: boolean;
  prevBeat: number;
  estimatedBPM: number;
  /** The raw (unnormalised) kick envelope. */
  spectralFlux: number;
  tempoConfidence: number;
  kickEnvelope: number;
  clickEnvelope: number;
  kickThreshold: number;
  clickThreshold: number;
}

export interface AudioEngineState {
  raw: BandLevels;
  visual: BandLevels;
  osc: BandLevels;
  beat: BeatState;
  globalNRG: number;
  spectralCoverage: number;
  frameCount: number;
  isActive: boolean;
}

type Bytes = Uint8Array<ArrayBuffer>;

const LEVEL_KEYS = ['bass', 'mid', 'high', 'kick', 'energy'] as const;

function zeroLevels(): BandLevels {
  return { bass: 0, mid: 0, high: 0, kick: 0, energy: 0 };
}

function freshBeat(): BeatState {
  return {
    kickHit: false,
    kickIntensity: 0,
    position: null,
    isPlaying: false,
    prevBeat: 0,
    estimatedBPM: 0,
    spectralFlux: 0,
    tempoConfidence: 0,
    kickEnvelope: 0,
    clickEnvelope: 0,
    kickThreshold: 0,
    clickThreshold: 0,
  };
}

function freshState(): AudioEngineState {
  return {
    raw: zeroLevels(),
    visual: zeroLevels(),
    osc: zeroLevels(),
    beat: freshBeat(),
    globalNRG: 0,
    spectralCoverage: 0,
    frameCount: 0,
    isActive: false,
  };
}

/** RMS level of bins lo..hi, scaled so that a full-scale band gives `scale`. */
export function bandRms(bytes: ArrayLike<number>, lo: number, hi: number, scale = 0.5): number {
  const top = Math.min(hi, bytes.length - 1);
  const count = top - lo + 1;
  if (count <= 0) return 0;
  let sum = 0;
  for (let i = lo; i <= top; i++) sum += bytes[i] * bytes[i];
  return (Math.sqrt(sum / count) / 255) * scale;
}

/** Smallest band over largest band: how evenly the spectrum is filled. */
export function computeSpectralCoverage(bass: number, mid: number, high: number): number {
  const max = Math.max(bass, mid, high);
  if (max < 0.001) return 0;
  return Math.min(bass, mid, high) / max;
}

function rmsOfBytes(bytes: ArrayLike<number>): number {
  if (bytes.length === 0) return 0;
  let sum = 0;
  for (let i = 0; i < bytes.length; i++) {
    const v = bytes[i] / 255;
    sum += v * v;
  }
  return Math.sqrt(sum / bytes.length);
}

function follow(envelope: number, input: number): number {
  const rate = input > envelope ? AudioEngine.ENVELOPE_ATTACK : AudioEngine.ENVELOPE_RELEASE;
  return envelope + (input - envelope) * rate;
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/**
 * Per-frame audio analysis on top of byte spectra. One state object lives for the engine's
 * life (until `dispose`) and is updated in place, so holders of it see live values.
 */
export class AudioEngine {
  static readonly ENVELOPE_ATTACK = 0.4;
  static readonly ENVELOPE_RELEASE = 0.08;
  static readonly PEAK_DECAY = 0.995;
  static readonly HISTORY_SIZE = 64;
  static readonly MIN_THRESHOLD = 0.008;
  static readonly BEAT_HISTORY_SIZE = 8;
  static readonly MIN_COOLDOWN_MS = 400;
  static readonly MAX_COOLDOWN_MS = 625;
  static readonly DEFAULT_COOLDOWN_MS = 465;

  private readonly config: AudioEngineConfig;
  private state: AudioEngineState = freshState();
  private internal: BeatState = freshBeat();

  private kickEnvelope = 0;
  private clickEnvelope = 0;
  private kickPeak = 0.001;
  private clickPeak = 0.001;
  private readonly kickHistory = new Float32Array(AudioEngine.HISTORY_SIZE);
  private readonly clickHistory = new Float32Array(AudioEngine.HISTORY_SIZE);
  private historyIndex = 0;
  private historyFilled = false;
  private kickTimes: number[] = [];
  private estimatedBPM = 0;
  private tempoConfidence = 0;
  private lastHitTime = 0;
  private pendingBeat = 0;
  private pendingPlaying = false;

  constructor(config: PartialEngineConfig = {}) {
    this.config = {
      ...DEFAULT_ENGINE_CONFIG,
      ...config,
      smoothingFactors: { ...DEFAULT_ENGINE_CONFIG.smoothingFactors, ...(config.smoothingFactors ?? {}) },
    } as AudioEngineConfig;
  }

  getState(): AudioEngineState {
    return this.state;
  }

  setSensitivity(value: number): void {
    this.config.sensitivity = clamp(value, 0, 5);
  }

  setFullnessWeight(value: number): void {
    this.config.fullnessWeight = clamp(value, 0, 1);
  }

  setBeatSensitivity(value: number): void {
    this.config.beatSensitivity = clamp(value, 0, 5);
  }

  /** Kick threshold factor: higher beat sensitivity, lower threshold. */
  getThresholdK(): number {
    return Math.max(0.3, 3.6 - 0.6 * this.config.beatSensitivity);
  }

  /** The deck's beat in the measure (1..4, 0 for none) used by the next update. */
  setBeatPosition(beat: number, isPlaying: boolean): void {
    this.pendingBeat = beat;
    this.pendingPlaying = isPlaying;
  }

  update(
    analyser: AnalyserLike | null | undefined,
    dataArray: Bytes | null | undefined,
    _frameTime?: number,
    beatAnalyser?: AnalyserLike | null,
    beatDataArray?: Bytes | null,
    clickAnalyser?: AnalyserLike | null,
    clickDataArray?: Bytes | null,
  ): void {
    const s = this.state;
    s.frameCount = (s.frameCount + 1) % 1_000_000;

    if (!analyser || !dataArray) {
      s.isActive = false;
      this.decay();
      this.publishBeat();
      return;
    }

    s.isActive = true;
    analyser.getByteFrequencyData(dataArray);
    const gain = this.config.sensitivity;
    const bass = bandRms(dataArray, 0, 2);
    const kick = bandRms(dataArray, 0, 1);
    const mid = bandRms(dataArray, 3, 20);
    const high = bandRms(dataArray, 21, 40);
    const energy = 0.5 * bass + 0.35 * mid + 0.15 * high;

    const raw = s.raw;
    raw.bass = Math.min(1, bass * gain);
    raw.kick = Math.min(1, kick * gain);
    raw.mid = Math.min(1, mid * gain);
    raw.high = Math.min(1, high * gain);
    raw.energy = Math.min(1, energy * gain);

    s.spectralCoverage = computeSpectralCoverage(raw.bass, raw.mid, raw.high);
    const w = this.config.fullnessWeight;
    s.globalNRG = raw.energy * (1 - w) + raw.energy * (0.5 + 0.5 * s.spectralCoverage) * w;

    const { visual: fv, osc: fo } = this.config.smoothingFactors;
    for (const key of LEVEL_KEYS) {
      s.visual[key] += (raw[key] - s.visual[key]) * fv;
      s.osc[key] += (raw[key] - s.osc[key]) * fo;
    }

    const haveBeat = !!beatAnalyser && !!beatDataArray;
    const haveClick = !!clickAnalyser && !!clickDataArray;
    if (haveBeat) beatAnalyser!.getByteFrequencyData(beatDataArray!);
    if (haveClick) clickAnalyser!.getByteFrequencyData(clickDataArray!);

    this.processBeat(haveBeat ? beatDataArray! : dataArray, haveClick ? clickDataArray! : null, raw.bass);
    this.publishBeat();
  }

  private decay(): void {
    const s = this.state;
    for (const key of LEVEL_KEYS) {
      s.raw[key] *= 0.95;
      s.visual[key] *= 0.95;
      s.osc[key] *= 0.95;
    }
    s.globalNRG *= 0.95;
    s.spectralCoverage *= 0.95;
    this.internal.kickIntensity *= 0.95;
    this.internal.kickHit = false;
  }

  private processBeat(beatBytes: Bytes, clickBytes: Bytes | null, rawBass: number): void {
    const b = this.internal;
    const now = performance.now();
    b.kickIntensity *= this.config.kickDecay;
    b.kickHit = false;
    b.isPlaying = this.pendingPlaying;

    this.kickEnvelope = follow(this.kickEnvelope, 4 * rmsOfBytes(beatBytes));
    let clickValue = 0;
    if (clickBytes) {
      this.clickEnvelope = follow(this.clickEnvelope, 6 * rmsOfBytes(clickBytes));
      clickValue = this.clickEnvelope;
    }

    const silent = rawBass < 0.01;
    if (silent) {
      this.kickEnvelope *= 0.85;
      this.clickEnvelope *= 0.85;
      clickValue = this.clickEnvelope;
    }

    this.kickPeak = Math.max(this.kickPeak * AudioEngine.PEAK_DECAY, this.kickEnvelope);
    this.clickPeak = Math.max(this.clickPeak * AudioEngine.PEAK_DECAY, this.clickEnvelope);
    const kickNorm = Math.max(0.01, this.kickPeak);
    const clickNorm = Math.max(0.01, this.clickPeak);

    this.kickHistory[this.historyIndex] = this.kickEnvelope;
    this.clickHistory[this.historyIndex] = clickValue;
    this.historyIndex = (this.historyIndex + 1) % AudioEngine.HISTORY_SIZE;
    if (this.historyIndex === 0) this.historyFilled = true;

    const k = this.getThresholdK();
    const kickThreshold = this.adaptiveThreshold(this.kickHistory, k);
    const clickThreshold = this.adaptiveThreshold(this.clickHistory, k);

    b.spectralFlux = this.kickEnvelope;
    b.estimatedBPM = this.estimatedBPM;
    b.tempoConfidence = this.tempoConfidence;
    b.kickEnvelope = Math.min(1, this.kickEnvelope / kickNorm);
    b.clickEnvelope = Math.min(1, this.clickEnvelope / clickNorm);
    b.kickThreshold = silent ? 0 : Math.min(1, kickThreshold / kickNorm);
    b.clickThreshold = silent ? 0 : Math.min(1, clickThreshold / clickNorm);

    const cooldown = this.getAdaptiveCooldown();
    if (this.pendingPlaying && this.pendingBeat > 0) {
      // Runs every frame while a deck plays: reuse the position rather than allocate one.
      if (b.position) b.position.step = this.pendingBeat;
      else b.position = { step: this.pendingBeat, of: 4 };
      b.prevBeat = this.pendingBeat;
    } else {
      b.position = null;
    }

    if (now - this.lastHitTime > cooldown && this.kickEnvelope > kickThreshold) {
      b.kickHit = true;
      b.kickIntensity = Math.min(1, (0.5 * this.kickEnvelope) / Math.max(0.01, kickThreshold));
      this.lastHitTime = now;
      this.updateTempoTracking(now);
    }
  }

  private adaptiveThreshold(history: Float32Array, k: number): number {
    const count = this.historyFilled ? history.length : this.historyIndex;
    let mean = 0;
    let deviation = 0;
    if (count >= 2) {
      for (let i = 0; i < count; i++) mean += history[i];
      mean /= count;
      let sq = 0;
      for (let i = 0; i < count; i++) sq += (history[i] - mean) * (history[i] - mean);
      deviation = Math.sqrt(sq / count);
    }
    return Math.max(AudioEngine.MIN_THRESHOLD, mean + k * deviation);
  }

  /** Minimum time between two kicks: three quarters of a beat at the estimated tempo. */
  getAdaptiveCooldown(): number {
    if (this.estimatedBPM <= 0) return AudioEngine.DEFAULT_COOLDOWN_MS;
    return clamp((0.75 * 60000) / this.estimatedBPM, AudioEngine.MIN_COOLDOWN_MS, AudioEngine.MAX_COOLDOWN_MS);
  }

  /** Folds a kick at time t (ms) into the tempo estimate. */
  updateTempoTracking(t: number): void {
    this.kickTimes.push(t);
    if (this.kickTimes.length > AudioEngine.BEAT_HISTORY_SIZE) this.kickTimes.shift();
    if (this.kickTimes.length < 3) return;
    const intervals: number[] = [];
    for (let i = 1; i < this.kickTimes.length; i++) intervals.push(this.kickTimes[i] - this.kickTimes[i - 1]);
    const sorted = [...intervals].sort((a, b) => a - b);
    const median = sorted[Math.floor(sorted.length / 2)];
    const kept = intervals.filter((v) => v > 0.5 * median && v < 2 * median);
    if (kept.length < 2) return;
    const mean = kept.reduce((sum, v) => sum + v, 0) / kept.length;
    const tempo = clamp(60000 / mean, 60, 200);
    this.estimatedBPM = this.estimatedBPM === 0 ? tempo : 0.97 * this.estimatedBPM + 0.03 * tempo;
    const variance = kept.reduce((sum, v) => sum + (v - mean) * (v - mean), 0) / kept.length;
    this.tempoConfidence = clamp(1 - Math.sqrt(variance) / mean, 0, 1);
  }

  private publishBeat(): void {
    const from = this.internal;
    const to = this.state.beat;
    to.kickHit = from.kickHit;
    to.kickIntensity = from.kickIntensity;
    if (from.position && to.position) {
      to.position.step = from.position.step;
      to.position.of = from.position.of;
    } else {
      to.position = from.position ? { ...from.position } : null;
    }
    to.isPlaying = from.isPlaying;
    to.prevBeat = from.prevBeat;
    to.estimatedBPM = from.estimatedBPM;
    to.spectralFlux = from.spectralFlux;
    to.tempoConfidence = from.tempoConfidence;
    to.kickEnvelope = from.kickEnvelope;
    to.clickEnvelope = from.clickEnvelope;
    to.kickThreshold = from.kickThreshold;
    to.clickThreshold = from.clickThreshold;
  }

  /** Starts afresh; the previous state objects are left behind and no longer change. */
  dispose(): void {
    this.state = freshState();
    this.internal = freshBeat();
    this.kickEnvelope = 0;
    this.clickEnvelope = 0;
    this.kickPeak = 0.001;
    this.clickPeak = 0.001;
    this.kickTimes = [];
    this.estimatedBPM = 0;
    this.tempoConfidence = 0;
    this.lastHitTime = 0;
  }
}
