import { describe, expect, it } from 'vitest';
import { createCymaticMotion, cymaticObjectScale, firePulse, stepCymaticMotion, type CymaticAudio, type CymaticSettings } from './cymaticMotion';

const DT = 1 / 60;

function settings(over: Partial<CymaticSettings> = {}): CymaticSettings {
  return {
    shaderMode: 'snowflake',
    cymaticScale: 2,
    cymaticWidth: 3,
    cymaticVisibility: 1,
    videoScale: 2,
    videoVisibility: 0.4,
    rotateX: false,
    rotateY: false,
    rotateZ: false,
    bounce: false,
    pulseEnabled: true,
    pulseDelay: 0,
    energyZoom: false,
    cameraRotateAroundVideo: false,
    ...over,
  };
}

const quiet: CymaticAudio = { bass: 0, mid: 0, high: 0, kickHit: false, kickIntensity: 0 };
const loud = (kickHit = false, kickIntensity = 0.8): CymaticAudio => ({ bass: 0.6, mid: 0.7, high: 0.7, kickHit, kickIntensity });

/** Runs `frames` frames from `start` ms, with `audio(frame)` each frame; returns the time reached. */
function run(s: ReturnType<typeof createCymaticMotion>, p: CymaticSettings, frames: number, audio: (f: number) => CymaticAudio, start = 1000) {
  let now = start;
  for (let f = 0; f < frames; f++) {
    now += DT * 1000;
    stepCymaticMotion(s, p, audio(f), DT, now);
  }
  return now;
}

describe('cymatic springs', () => {
  it('size, width and opacity settle on the settings from where they start', () => {
    const p = settings();
    const s = createCymaticMotion({ ...p, cymaticScale: 0.5, cymaticWidth: 1, cymaticVisibility: 0 });
    run(s, p, 240, () => quiet);
    expect(s.scale.value).toBeCloseTo(2, 3);
    expect(s.width.value).toBeCloseTo(3, 2);
    expect(s.opacity.value).toBeCloseTo(1, 3);
  });

  it('one step moves the velocity first, then the value with the new velocity', () => {
    const p = settings({ cymaticScale: 2 });
    const s = createCymaticMotion({ ...p, cymaticScale: 1 });
    stepCymaticMotion(s, p, quiet, 0.01, 0);
    // velocity = (60 × (2 − 1) − 8 × 0) × 0.01 = 0.6; value = 1 + 0.6 × 0.01
    expect(s.scale.velocity).toBeCloseTo(0.6, 10);
    expect(s.scale.value).toBeCloseTo(1.006, 10);
  });

  it('opacity is kept within 0..1 even when a spring overshoots', () => {
    const p = settings({ cymaticVisibility: 1 });
    const s = createCymaticMotion({ ...p, cymaticVisibility: 0 });
    s.opacity.velocity = 500;
    run(s, p, 30, () => quiet);
    expect(s.opacity.value).toBeLessThanOrEqual(1);
    expect(s.opacity.value).toBeGreaterThanOrEqual(0);
  });

  it('the object keeps its visible spread when rebuilt at a new width, then springs to it', () => {
    const p = settings({ cymaticWidth: 1 });
    const s = createCymaticMotion(p);
    s.scale.value = 2;
    s.width.value = 1;
    expect(cymaticObjectScale(s, 1)).toBeCloseTo(2);
    // Rebuilt at width 4 while the spring still holds 1: a quarter of the scale, same spread.
    expect(cymaticObjectScale(s, 4)).toBeCloseTo(0.5);
    expect(cymaticObjectScale(s, 0)).toBeCloseTo(2);
  });
});

describe('kick bounce', () => {
  it('accepted kicks alternate small and large; kicks in quiet music are ignored', () => {
    const p = settings({ bounce: true });
    const s = createCymaticMotion(p);
    run(s, p, 30, (f) => (f % 10 === 0 ? { ...quiet, kickHit: true, kickIntensity: 1 } : quiet));
    expect(s.large).toBe(true);
    expect(s.lastKick).toBe(0);

    let now = run(s, p, 30, () => loud()); // the kick gate opens
    const states: boolean[] = [];
    for (let k = 0; k < 4; k++) {
      now = run(s, p, 15, (f) => loud(f === 0), now);
      states.push(s.large);
    }
    expect(states).toEqual([false, true, false, true]);
  });

  it('a pulse of intensity 1 targets the scale and width the table gives', () => {
    const s = createCymaticMotion(settings());
    firePulse(s, 1, 2);
    expect(s.bounceTarget).toBeCloseTo(2 * 0.25);
    expect(s.widthTarget).toBeCloseTo(0.3);
    firePulse(s, 1, 2);
    expect(s.bounceTarget).toBeCloseTo(2 * 1.3);
    expect(s.widthTarget).toBeCloseTo(2.5);
  });

  it('with a pulse delay the pulse fires only when due', () => {
    const p = settings({ bounce: true, pulseDelay: 100 });
    const s = createCymaticMotion(p);
    let now = run(s, p, 30, () => loud());
    now = run(s, p, 1, () => loud(true), now);
    expect(s.large).toBe(true);
    expect(s.pendingPulse).not.toBeNull();
    run(s, p, 7, () => loud(), now);
    expect(s.large).toBe(false);
    expect(s.pendingPulse).toBeNull();
  });

  it('the breath swells with the bass while bouncing and rests at 1 otherwise', () => {
    const p = settings({ bounce: true });
    const s = createCymaticMotion(p);
    run(s, p, 300, () => ({ ...quiet, bass: 1 }));
    expect(s.breath.value).toBeCloseTo(1.12, 2);
    run(s, settings({ bounce: false }), 1, () => quiet);
    expect(s.breath.value).toBe(1);
  });
});

describe('sphere explosion', () => {
  const sphere = settings({ shaderMode: 'sphere' });

  it('needs about 0.4 s of loud mids and highs before a kick explodes it', () => {
    const s = createCymaticMotion(sphere);
    let now = run(s, sphere, 20, () => loud()); // 0.33 s: gate 0.5
    now = run(s, sphere, 1, () => loud(true), now);
    expect(s.lastExplosion).toBe(0);
    now = run(s, sphere, 6, () => loud(), now);
    now = run(s, sphere, 1, () => loud(true), now);
    expect(s.lastExplosion).toBe(now);
    expect(s.explosion.value).toBeGreaterThan(0.8);
  });

  it('kicks less than 400 ms apart explode once, and the explosion springs back to 0', () => {
    const s = createCymaticMotion(sphere);
    let now = run(s, sphere, 40, () => loud());
    now = run(s, sphere, 1, () => loud(true), now);
    const first = s.lastExplosion;
    now = run(s, sphere, 18, (f) => loud(f % 6 === 5), now); // kicks at +100, +200, +300 ms
    expect(s.lastExplosion).toBe(first);
    run(s, sphere, 120, () => loud(), now);
    expect(s.explosion.value).toBeGreaterThanOrEqual(0);
    expect(s.explosion.value).toBeLessThan(0.01);
  });

  it('turns slowly about x when nothing else moves it', () => {
    const s = createCymaticMotion(sphere);
    run(s, sphere, 60, () => quiet);
    expect(s.rotation.x).toBeCloseTo(0.15, 3);
    const still = createCymaticMotion(sphere);
    run(still, { ...sphere, energyZoom: true }, 60, () => quiet);
    expect(still.rotation.x).toBe(0);
  });
});
