import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AudioEngine, bandRms } from './AudioEngine';
import { NativeClickAnalyser, NativeKickAnalyser, NativeLevelsAnalyser } from './nativeAnalysers';
import type { AudioLevelsPayload } from './types';

let clock = 0;
beforeEach(() => {
  clock = 10_000;
  vi.spyOn(performance, 'now').mockImplementation(() => clock);
});
afterEach(() => {
  vi.restoreAllMocks();
});

/** The engine fed the way the application feeds it: native payloads through the substitutes. */
function nativeRig(engine = new AudioEngine()) {
  const levels = new NativeLevelsAnalyser(() => 0.5);
  const kick = new NativeKickAnalyser(levels);
  const click = new NativeClickAnalyser(levels);
  const main = new Uint8Array(256);
  const kickBytes = new Uint8Array(128);
  const clickBytes = new Uint8Array(128);
  return {
    engine,
    frame(p: AudioLevelsPayload) {
      levels.updateFromLevels(p);
      engine.update(levels, main, 16, kick, kickBytes, click, clickBytes);
    },
  };
}

const silence: AudioLevelsPayload = { bass: 0, mid: 0, high: 0, energy: 0, kick_intensity: 0, click_intensity: 0 };

/**
 * A payload stream as the analysis core emits it every 16 ms: a kick on every beat at the
 * given tempo (bass jumps and decays, kick intensity on the onset frame), a steady mid pad and
 * an off-beat hat, followed by an optional stretch of silence.
 */
function kickStream(bpm: number, seconds: number, silentSeconds = 0): { at: number; payload: AudioLevelsPayload }[] {
  const frames: { at: number; payload: AudioLevelsPayload }[] = [];
  const beatMs = 60000 / bpm;
  for (let t = 0; t < (seconds + silentSeconds) * 1000; t += 16) {
    if (t >= seconds * 1000) {
      frames.push({ at: t, payload: silence });
      continue;
    }
    const sinceBeat = t % beatMs;
    const sinceHat = (t + beatMs / 2) % beatMs;
    const bass = 15 + 75 * Math.exp(-sinceBeat / 60);
    const high = 10 + 40 * Math.exp(-sinceHat / 30);
    frames.push({
      at: t,
      payload: {
        bass,
        mid: 30,
        high,
        energy: 0.5 * bass + 0.35 * 30 + 0.15 * high,
        kick: sinceBeat < 16,
        kick_intensity: sinceBeat < 16 ? 0.8 : 0,
        click: sinceHat < 16,
        click_intensity: sinceHat < 16 ? 0.6 : 0,
      },
    });
  }
  return frames;
}

describe('AudioEngine levels', () => {
  it('bandRms gives 0.5 for a full band and clips the range to the array', () => {
    const full = new Uint8Array(10).fill(255);
    expect(bandRms(full, 0, 2)).toBe(0.5);
    expect(bandRms(full, 8, 20)).toBe(0.5);
    expect(bandRms(full, 12, 20)).toBe(0);
  });

  it('reads a bass-only payload as the application produces it', () => {
    const rig = nativeRig();
    rig.frame({ ...silence, bass: 100 });
    const raw = rig.engine.getState().raw;
    expect(raw.bass).toBeCloseTo(0.5, 6);
    expect(raw.kick).toBeCloseTo(0.5, 6);
    expect(raw.mid).toBeCloseTo(1 / 6, 3);
    expect(raw.high).toBe(0);
    expect(raw.energy).toBeCloseTo(0.308, 3);
    expect(rig.engine.getState().spectralCoverage).toBe(0);
    // coverage 0 at weight 0.5: energy * 0.5 + energy * 0.5 * 0.5
    expect(rig.engine.getState().globalNRG).toBeCloseTo(0.308 * 0.75, 3);
  });

  it('applies sensitivity with a cap of 1 and moves visual and lighting levels by their factors', () => {
    const rig = nativeRig(new AudioEngine({ sensitivity: 3 }));
    rig.frame({ ...silence, bass: 100 });
    const s = rig.engine.getState();
    expect(s.raw.bass).toBe(1);
    expect(s.visual.bass).toBeCloseTo(0.02, 6);
    expect(s.osc.bass).toBeCloseTo(0.5, 6);
    rig.frame({ ...silence, bass: 100 });
    expect(s.visual.bass).toBeCloseTo(0.02 + 0.98 * 0.02, 6);
    expect(s.osc.bass).toBeCloseTo(0.75, 6);
  });

  it('decays every level by 5 % per frame without an analyser', () => {
    const rig = nativeRig();
    rig.frame({ ...silence, bass: 100, mid: 40, energy: 0 });
    const s = rig.engine.getState();
    const before = { ...s.raw, nrg: s.globalNRG };
    rig.engine.update(null, null, 16);
    expect(s.isActive).toBe(false);
    expect(s.raw.bass).toBeCloseTo(before.bass * 0.95, 9);
    expect(s.raw.mid).toBeCloseTo(before.mid * 0.95, 9);
    expect(s.globalNRG).toBeCloseTo(before.nrg * 0.95, 9);
    expect(s.beat.kickHit).toBe(false);
  });
});

describe('AudioEngine beats', () => {
  it('takes the kick input from the kick analyser bytes', () => {
    const rig = nativeRig();
    rig.frame({ ...silence, bass: 50, kick_intensity: 0.3 });
    // 20 of 128 bytes at 204: input = 4 * 0.8 * sqrt(20/128); the envelope moves 0.4 towards it
    const input = 4 * 0.8 * Math.sqrt(20 / 128);
    expect(input).toBeCloseTo(1.265, 3);
    expect(rig.engine.getState().beat.spectralFlux).toBeCloseTo(0.4 * input, 6);
  });

  it.each([
    [4.5, 0.9],
    [0, 3.6],
    [5, 0.6],
    [9, 0.6],
    [-2, 3.6],
  ])('threshold factor at beat sensitivity %s is %s', (sensitivity, k) => {
    const engine = new AudioEngine();
    engine.setBeatSensitivity(sensitivity);
    expect(engine.getThresholdK()).toBeCloseTo(k, 9);
  });

  it.each([
    [[], 465],
    [[0, 500, 1000], 400],
    [[0, 1000, 2000], 625],
  ])('cooldown after kicks at %j is %i ms', (times, cooldown) => {
    const engine = new AudioEngine();
    for (const t of times) engine.updateTempoTracking(t);
    expect(engine.getAdaptiveCooldown()).toBe(cooldown);
  });

  it('estimates tempo from kick intervals and smooths later estimates', () => {
    const rig = nativeRig();
    const e = rig.engine;
    for (const t of [0, 500, 1000]) e.updateTempoTracking(t);
    rig.frame(silence);
    expect(e.getState().beat.estimatedBPM).toBe(120);
    expect(e.getState().beat.tempoConfidence).toBe(1);
    e.updateTempoTracking(1450);
    rig.frame(silence);
    expect(e.getState().beat.estimatedBPM).toBeCloseTo(0.97 * 120 + 0.03 * (60000 / (1450 / 3)), 6);
    expect(e.getState().beat.estimatedBPM).toBeCloseTo(120.12, 2);
  });

  it('discards intervals of exactly half or double the median', () => {
    const engine = new AudioEngine();
    const rig = nativeRig(engine);
    for (const t of [0, 500, 1000, 1250]) engine.updateTempoTracking(t);
    rig.frame(silence);
    expect(engine.getState().beat.tempoConfidence).toBe(1);
    expect(engine.getState().beat.estimatedBPM).toBeCloseTo(120, 9);
    for (const t of [2250]) engine.updateTempoTracking(t); // 1000 = double 500
    rig.frame(silence);
    expect(engine.getState().beat.tempoConfidence).toBe(1);
  });

  it('follows a 120 BPM payload stream: one kick per beat, tempo locks, silence clears thresholds', () => {
    const rig = nativeRig();
    const state = rig.engine.getState();
    const hits: number[] = [];
    for (const { at, payload } of kickStream(120, 8, 2)) {
      clock = 10_000 + at;
      rig.frame(payload);
      const b = state.beat;
      for (const v of [b.kickEnvelope, b.clickEnvelope, b.kickThreshold, b.clickThreshold]) {
        expect(v).toBeGreaterThanOrEqual(0);
        expect(v).toBeLessThanOrEqual(1);
      }
      if (b.kickHit) {
        hits.push(at);
        expect(b.kickIntensity).toBeGreaterThan(0);
        expect(b.kickIntensity).toBeLessThanOrEqual(1);
      }
      if (at === 4000) expect(b.kickThreshold).toBeGreaterThan(0);
    }
    // every hit sits on a beat and no beat after the first second is missed
    expect(hits.every((t) => t % 500 < 50)).toBe(true);
    const afterWarmUp = hits.filter((t) => t >= 1000 && t < 8000);
    expect(afterWarmUp.length).toBeGreaterThanOrEqual(13);
    expect(afterWarmUp.length).toBeLessThanOrEqual(14);
    expect(state.beat.estimatedBPM).toBeGreaterThan(118);
    expect(state.beat.estimatedBPM).toBeLessThan(122);
    expect(state.beat.tempoConfidence).toBeGreaterThan(0.9);
    // after two silent seconds
    expect(state.beat.kickThreshold).toBe(0);
    expect(state.beat.clickThreshold).toBe(0);
    expect(state.beat.spectralFlux).toBeLessThan(1e-6);
    expect(state.raw.bass).toBe(0);
  });

  it('reports the deck position only while playing on a beat', () => {
    const rig = nativeRig();
    const beat = rig.engine.getState().beat;
    rig.engine.setBeatPosition(3, true);
    rig.frame(silence);
    const position = beat.position;
    expect(position).toEqual({ step: 3, of: 4 });
    rig.engine.setBeatPosition(4, true);
    rig.frame(silence);
    expect(beat.position).toBe(position);
    expect(beat.position).toEqual({ step: 4, of: 4 });
    rig.engine.setBeatPosition(1, false);
    rig.frame(silence);
    expect(beat.position).toBeNull();
    expect(beat.prevBeat).toBe(4);
    expect(beat.isPlaying).toBe(false);
    rig.engine.setBeatPosition(0, true);
    rig.frame(silence);
    expect(beat.position).toBeNull();
  });

  it('dispose leaves earlier state objects behind', () => {
    const rig = nativeRig();
    const before = rig.engine.getState();
    rig.frame({ ...silence, bass: 80 });
    const frozen = before.raw.bass;
    rig.engine.dispose();
    rig.frame({ ...silence, bass: 20 });
    expect(rig.engine.getState()).not.toBe(before);
    expect(before.raw.bass).toBe(frozen);
    expect(rig.engine.getState().frameCount).toBe(1);
  });
});
