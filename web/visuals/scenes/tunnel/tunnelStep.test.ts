import { describe, expect, it } from 'vitest';
import {
  createTunnelFrame,
  createTunnelState,
  discTarget,
  FIXED_STEP,
  stepBeatClock,
  stepDiscSize,
  stepKickPulse,
  stepTunnel,
  type TunnelInput,
} from './tunnelStep';

function input(over: Partial<TunnelInput> = {}): TunnelInput {
  return {
    nowMs: 1000,
    energy: 0,
    kickHit: false,
    pulseEnabled: true,
    bounce: true,
    energyZoom: false,
    beatMode: 'on',
    pulseDelay: 0,
    bpm: null,
    beatInMeasure: 0,
    masterPlaying: false,
    audioSensitivity: 1,
    videoScale: 2,
    ...over,
  };
}

describe('tunnel beat clock', () => {
  it('restarts in the first frame at least one period after the last restart, from that frame', () => {
    const s = createTunnelState();
    // 128 BPM: 468.75 ms. Frames every 100 ms from t = 1000.
    const restarts: number[] = [];
    for (let now = 1000; now <= 3000; now += 100) {
      stepBeatClock(s, now, 128, 2);
      if (s.beatPhase === 0) restarts.push(now);
    }
    expect(restarts).toEqual([1000, 1500, 2000, 2500, 3000]);
  });

  it('pulses at full strength on the bar\'s first beat and at 0.6 on the others, falling with the phase', () => {
    const s = createTunnelState();
    expect(stepBeatClock(s, 1000, 120, 1)).toBeCloseTo(0.94, 9);
    expect(stepBeatClock(s, 1250, 120, 1)).toBeCloseTo(0.25 * 0.94 ** 2, 9);
    expect(stepBeatClock(s, 1500, 120, 3)).toBeCloseTo(0.6 * 0.94, 9);
  });

  it.each([[null], [0]])('runs at 120 BPM when the tempo is %s', (bpm) => {
    const s = createTunnelState();
    stepBeatClock(s, 1000, bpm, 0);
    stepBeatClock(s, 1499, bpm, 0);
    expect(s.beatPhase).toBeCloseTo(499 / 500, 9);
    stepBeatClock(s, 1500, bpm, 0);
    expect(s.beatPhase).toBe(0);
  });

  it('gives no tempo pulse and no tempo boost without a playing master deck', () => {
    const run = (masterPlaying: boolean, pulseEnabled = true) => {
      const s = createTunnelState();
      const out = createTunnelFrame();
      stepTunnel(s, input({ energy: 0.5, bpm: 128, masterPlaying, pulseEnabled, nowMs: 1000 }), out);
      return { bpmPulse: out.bpmPulse, beatPulse: out.beatPulse, scrollSpeed: s.scrollSpeed, rotationSpeed: s.rotationSpeed };
    };
    const none = run(false);
    const playing = run(true);
    const pulseOff = run(true, false);
    expect(none.beatPulse).toBeGreaterThan(0);
    expect(none.bpmPulse).toBe(0);
    expect(playing.bpmPulse).toBe(playing.beatPulse);
    expect(playing.scrollSpeed).toBeGreaterThan(none.scrollSpeed);
    expect(playing.rotationSpeed).toBeGreaterThan(none.rotationSpeed);
    expect(pulseOff).toEqual({ ...none, beatPulse: pulseOff.beatPulse });
  });
});

describe('tunnel kick pulse', () => {
  it('delays the pulse by pulseDelay and ignores kicks within 150 ms of an accepted one, also while pending', () => {
    const s = createTunnelState();
    const at = (nowMs: number, kickHit = false) => stepKickPulse(s, input({ nowMs, kickHit, pulseDelay: 75 }));
    at(1000, true);
    expect(s.pendingPulseMs).toBe(1075);
    at(1050, true);
    expect(s.pendingPulseMs).toBe(1075);
    at(1066);
    expect(s.kickPulse).toBe(0);
    at(1083);
    expect(s.kickPulse).toBe(1);
    expect(s.shockwaveActive).toBe(true);
  });

  it('lets a later accepted kick replace a pending pulse', () => {
    const s = createTunnelState();
    const at = (nowMs: number, kickHit = false) => stepKickPulse(s, input({ nowMs, kickHit, pulseDelay: 300 }));
    at(1000, true);
    at(1151, true);
    expect(s.pendingPulseMs).toBe(1451);
    at(1300);
    expect(s.kickPulse).toBe(0);
    at(1451);
    expect(s.kickPulse).toBe(1);
  });

  it.each([
    ['pulse off', { pulseEnabled: false }],
    ['neither bounce nor zoom', { bounce: false, energyZoom: false }],
    ['beat mode off', { beatMode: 'off' }],
  ])('no pulse with %s', (_name, over) => {
    const s = createTunnelState();
    stepKickPulse(s, input({ kickHit: true, ...over }));
    expect([s.kickPulse, s.shockwaveActive, s.lastKickMs]).toEqual([0, false, 0]);
  });

  it('runs the shockwave down the tube and ends it past 1.2', () => {
    const s = createTunnelState();
    stepKickPulse(s, input({ kickHit: true }));
    expect(s.shockwave).toBeCloseTo(0.025, 9);
    expect(s.shockwaveIntensity).toBeCloseTo(0.97, 9);
    let frames = 1;
    while (s.shockwaveActive) {
      stepKickPulse(s, input({ nowMs: 1000 + 16 * frames }));
      frames++;
    }
    expect(frames).toBe(49);
    expect(s.shockwaveIntensity).toBe(0);
  });
});

describe('tunnel springs and integrators', () => {
  it('steps the disc spring with the fixed 0.016 s step, velocity first', () => {
    const s = createTunnelState();
    stepDiscSize(s, 3);
    expect(s.discVelocity).toBeCloseTo(FIXED_STEP * 80 * 2, 9);
    expect(s.discSize).toBeCloseTo(1 + FIXED_STEP * FIXED_STEP * 160, 9);
    for (let k = 0; k < 2000; k++) stepDiscSize(s, 3);
    expect(s.discSize).toBeCloseTo(3, 6);
  });

  it.each([
    ['zoom on in silence', 0, true, 1, 2, 0],
    ['zoom on, loud', 0.5, true, 1, 2, 5],
    ['zoom off: videoScale × (1 + E/2)', 0.5, false, 1, 2, 2.5],
    ['zoom off: at most 5', 1, false, 1, 4, 5],
    ['zoom off: videoScale 0 counts as 2', 0, false, 1, 0, 2],
    ['zoom off: videoScale below 0.1 clamps', 0, false, 1, 0.01, 0.1],
  ])('disc target, %s', (_name, energy, zoom, sens, videoScale, want) => {
    expect(discTarget(energy, zoom, sens, videoScale)).toBeCloseTo(want, 9);
  });

  it('stands the digit rain still in silence while a kick still pulses', () => {
    const s = createTunnelState();
    const out = createTunnelFrame();
    for (let k = 0; k < 120; k++) stepTunnel(s, input({ nowMs: 1000 + 16 * k }), out);
    expect(s.shaderTime).toBe(0);
    const scroll = s.scrollPos;
    stepTunnel(s, input({ nowMs: 4000 }), out);
    expect(s.scrollPos - scroll).toBeLessThan(1e-5);
    stepTunnel(s, input({ nowMs: 4016, kickHit: true }), out);
    expect(s.kickPulse).toBe(1);
    expect(s.shaderTime).toBe(0);
  });

  it('keeps the far end on the turned tube, scaled with the kick pulse', () => {
    const s = createTunnelState();
    s.rotation = 0.7;
    s.discSize = 2;
    s.kickPulse = 0;
    const out = createTunnelFrame();
    stepTunnel(s, input({ kickHit: true, energy: 0 }), out);
    const scale = out.scale;
    expect(scale).toBeCloseTo(1.5 * s.discSize, 9);
    expect(out.offsetX).toBeCloseTo(-2 * Math.sin(0.7) * scale, 9);
    expect(out.offsetY).toBeCloseTo(2 * Math.cos(0.7) * scale, 9);
    expect(out.rotation).toBeCloseTo(0.7 + s.rotationSpeed, 9);
  });
});
