import type { AnalyserLike, AudioLevelsPayload } from './types';

type Bytes = Uint8Array<ArrayBuffer>;

const toByte = (v: number) => Math.floor(Math.min(255, Math.max(0, v)));
// 0..100 to 0..255. Written as a division so that 100 maps to exactly 255: 2.55 * 100 is
// 254.99999999999997 in floating point and would lose the top byte value.
const scale255 = (level: number) => (level * 255) / 100;

/**
 * Stands in for a Web Audio analyser inside the application: its spectrum is synthesised
 * from the native `audio-levels` payloads, so the engine reads native input like a browser
 * analyser.
 */
export class NativeLevelsAnalyser implements AnalyserLike {
  readonly fftSize = 512;
  readonly frequencyBinCount = 256;
  readonly smoothingTimeConstant = 0.05;
  readonly dataArray: Bytes = new Uint8Array(256);
  private readonly scratch = new Float64Array(256);

  prevBass = 0;
  prevHigh = 0;
  kick: boolean | undefined = false;
  kickIntensity: number | undefined = 0;
  click: boolean | undefined = false;
  clickIntensity: number | undefined = 0;
  beatTick: boolean | undefined = false;
  beatTimeMs: number | undefined = 0;
  bpm: number | undefined = 120;
  nextBeatTimeMs: number | undefined = 0;
  beatPhase: number | undefined = 0;
  nowMs: number | undefined = 0;

  constructor(private readonly random: () => number = Math.random) {}

  updateFromLevels(payload: AudioLevelsPayload): void {
    const { bass, mid, high, energy } = payload;
    const spectrum = this.dataArray;
    const values = this.scratch;
    values.fill(0);
    for (let i = 0; i <= 4; i++) values[i] = scale255(bass);
    for (let i = 5; i <= 40; i++) values[i] = scale255(mid);
    for (let i = 41; i <= 80; i++) values[i] = scale255(high) * (1 - (i - 41) / 80);
    for (let i = 0; i < 80; i++) values[i] += (this.random() - 0.5) * energy * 0.3;
    for (let i = 0; i < 256; i++) spectrum[i] = toByte(values[i]);

    this.prevBass = bass;
    this.prevHigh = high;
    this.kick = payload.kick;
    this.kickIntensity = payload.kick_intensity;
    this.click = payload.click;
    this.clickIntensity = payload.click_intensity;
    this.beatTick = payload.beat_tick;
    this.beatTimeMs = payload.beat_time_ms;
    this.bpm = payload.bpm;
    this.nextBeatTimeMs = payload.next_beat_time_ms;
    this.beatPhase = payload.beat_phase;
    this.nowMs = payload.now_ms;
  }

  getByteFrequencyData(array: Bytes): void {
    array.set(this.dataArray.subarray(0, Math.min(array.length, 256)));
  }

  getByteTimeDomainData(array: Bytes): void {
    for (let i = 0; i < array.length; i++) array[i] = toByte(128 + 20 * (this.random() - 0.5));
  }

  /** Decibel-like view of the spectrum: -100 (silence) to 0 (full scale). */
  getFloatFrequencyData(array: Float32Array<ArrayBuffer>): void {
    const n = Math.min(array.length, 256);
    for (let i = 0; i < n; i++) array[i] = (this.dataArray[i] / 255) * 100 - 100;
  }
}

/** Kick input: the bass level raised by the native kick intensity, in the lowest 20 bins. */
export class NativeKickAnalyser implements AnalyserLike {
  readonly fftSize = 256;
  readonly frequencyBinCount = 128;
  readonly smoothingTimeConstant = 0;

  constructor(private readonly levels: NativeLevelsAnalyser) {}

  getByteFrequencyData(array: Bytes): void {
    const v = Math.min(255, scale255(this.levels.prevBass + 100 * (this.levels.kickIntensity ?? 0)));
    const filled = Math.min(array.length, 20);
    array.fill(toByte(v), 0, filled);
    array.fill(0, filled);
  }

  getByteTimeDomainData(array: Bytes): void {
    array.fill(128);
  }
}

/** Click input: the high level raised by the native click intensity, across all bins. */
export class NativeClickAnalyser implements AnalyserLike {
  readonly fftSize = 256;
  readonly frequencyBinCount = 128;
  readonly smoothingTimeConstant = 0;

  constructor(private readonly levels: NativeLevelsAnalyser) {}

  getByteFrequencyData(array: Bytes): void {
    const v = Math.min(255, scale255(this.levels.prevHigh + 100 * (this.levels.clickIntensity ?? 0)));
    array.fill(toByte(v));
  }

  getByteTimeDomainData(array: Bytes): void {
    array.fill(128);
  }
}
