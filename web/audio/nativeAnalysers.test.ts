import { describe, expect, it } from 'vitest';
import { NativeClickAnalyser, NativeKickAnalyser, NativeLevelsAnalyser } from './nativeAnalysers';
import type { AudioLevelsPayload } from './types';

const payload = (p: Partial<AudioLevelsPayload>): AudioLevelsPayload => ({ bass: 0, mid: 0, high: 0, energy: 0, ...p });

function spectrumOf(p: Partial<AudioLevelsPayload>, random = () => 0.5) {
  const levels = new NativeLevelsAnalyser(random);
  levels.updateFromLevels(payload(p));
  const out = new Uint8Array(256);
  levels.getByteFrequencyData(out);
  return out;
}

describe('NativeLevelsAnalyser', () => {
  it('puts bass in bins 0..4 only', () => {
    const s = spectrumOf({ bass: 100 });
    expect([...s.subarray(0, 5)]).toEqual([255, 255, 255, 255, 255]);
    expect(s.subarray(5).every((b) => b === 0)).toBe(true);
  });

  it('puts mid in bins 5..40 and ramps high down from bin 41 to bin 80', () => {
    const s = spectrumOf({ mid: 50, high: 100 });
    expect(s[5]).toBe(127); // 127.5 loses its fraction
    expect(s[40]).toBe(127);
    expect(s[41]).toBe(255);
    expect(s[80]).toBe(130);
    expect(s.subarray(81).every((b) => b === 0)).toBe(true);
  });

  it.each([
    ['lowest', () => 0, 0],
    ['highest', () => 0.999999, 14],
  ])('adds energy noise to bins 0..79 only (%s draw)', (_name, random, expected) => {
    const s = spectrumOf({ energy: 100 }, random);
    expect(s.subarray(0, 80).every((b) => b === expected)).toBe(true);
    expect(s.subarray(80).every((b) => b === 0)).toBe(true);
  });

  it('keeps the payload fields, undefined when absent', () => {
    const levels = new NativeLevelsAnalyser();
    expect(levels.bpm).toBe(120);
    levels.updateFromLevels({ ...payload({ bass: 40, high: 20 }), kick: true, kick_intensity: 0.5, bpm: 128 });
    expect(levels.prevBass).toBe(40);
    expect(levels.prevHigh).toBe(20);
    expect(levels.kick).toBe(true);
    expect(levels.bpm).toBe(128);
    levels.updateFromLevels(payload({}));
    expect(levels.bpm).toBeUndefined();
    expect(levels.nowMs).toBeUndefined();
  });

  it('reports a float spectrum from -100 to 0 and a time domain around 128', () => {
    const levels = new NativeLevelsAnalyser(() => 0.999999);
    levels.updateFromLevels(payload({ bass: 100 }));
    const f = new Float32Array(256);
    levels.getFloatFrequencyData(f);
    expect(f[0]).toBe(0);
    expect(f[100]).toBe(-100);
    const t = new Uint8Array(128);
    levels.getByteTimeDomainData(t);
    expect(t.every((b) => b === 137)).toBe(true);
  });
});

describe('kick and click analysers', () => {
  it('kick: bass plus native kick intensity in the first 20 bytes', () => {
    const levels = new NativeLevelsAnalyser();
    levels.updateFromLevels({ ...payload({ bass: 50 }), kick_intensity: 0.3 });
    const out = new Uint8Array(128).fill(9);
    new NativeKickAnalyser(levels).getByteFrequencyData(out);
    expect(out.subarray(0, 20).every((b) => b === 204)).toBe(true);
    expect(out.subarray(20).every((b) => b === 0)).toBe(true);
    const short = new Uint8Array(8);
    new NativeKickAnalyser(levels).getByteFrequencyData(short);
    expect(short.every((b) => b === 204)).toBe(true);
  });

  it('click: high plus native click intensity in every byte, capped at 255', () => {
    const levels = new NativeLevelsAnalyser();
    const click = new NativeClickAnalyser(levels);
    const out = new Uint8Array(128);
    levels.updateFromLevels({ ...payload({ high: 20 }), click_intensity: 0.1 });
    click.getByteFrequencyData(out);
    expect(out.every((b) => b === 76)).toBe(true);
    levels.updateFromLevels({ ...payload({ high: 90 }), click_intensity: 0.9 });
    click.getByteFrequencyData(out);
    expect(out.every((b) => b === 255)).toBe(true);
    click.getByteTimeDomainData(out);
    expect(out.every((b) => b === 128)).toBe(true);
  });
});
