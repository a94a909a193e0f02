// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { loopVideoByHand } from './loopVideoByHand';

/** A video element whose clock, state and play() the test drives; it records every touch. */
function fakeVideo(duration = 8) {
  const video = document.createElement('video');
  const s = { time: 0, paused: false, seeking: false, readyState: 2, seeks: [] as number[], plays: 0, pauses: 0 };
  Object.defineProperties(video, {
    currentTime: {
      get: () => s.time,
      set: (t: number) => {
        s.seeks.push(t);
        s.time = t;
      },
    },
    duration: { get: () => duration },
    paused: { get: () => s.paused },
    seeking: { get: () => s.seeking },
    readyState: { get: () => s.readyState },
  });
  video.play = () => {
    s.plays++;
    s.paused = false;
    video.dispatchEvent(new Event('play'));
    return Promise.resolve();
  };
  video.pause = () => {
    s.pauses++;
    s.paused = true;
  };
  return { video, s };
}

type Fake = ReturnType<typeof fakeVideo>['s'];
const touches = (s: Fake) => ({ seeks: s.seeks, pauses: s.pauses, plays: s.plays });
const untouched = { seeks: [], pauses: 0, plays: 0 };

/** Runs the clock in steps of `stepMs`, letting the element do `tick` before each. */
function run(ms: number, tick: () => void = () => undefined, stepMs = 100) {
  for (let t = 0; t < ms; t += stepMs) {
    tick();
    vi.advanceTimersByTime(stepMs);
  }
}

describe('loopVideoByHand', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('brings back an element that stands still while it plays, after three seconds and not before', () => {
    const { video, s } = fakeVideo();
    loopVideoByHand(video, () => true);
    video.dispatchEvent(new Event('playing'));
    run(600, () => void (s.time += 0.1));
    // It stops a moment after the start, neither paused nor seeking, and never moves again.
    run(2900);
    expect(touches(s)).toEqual(untouched);
    run(500);
    expect(touches(s)).toEqual({ seeks: [], pauses: 1, plays: 1 });
    // Moving again, it is left alone.
    run(10_000, () => void (s.time += 0.1));
    expect(s.plays).toBe(1);
  });

  it('brings back a stall three seconds on when its looks come late (a busy page)', () => {
    const { video, s } = fakeVideo();
    loopVideoByHand(video, () => true);
    video.dispatchEvent(new Event('playing'));
    run(600, () => void (s.time += 0.1));
    run(400);
    // The page was busy: the clock went on 2.8 s while no look came.
    vi.setSystemTime(Date.now() + 2800);
    run(300);
    expect(touches(s)).toEqual({ seeks: [], pauses: 1, plays: 1 });
  });

  it('brings back an element that stalls at its first frame', () => {
    const { video, s } = fakeVideo();
    s.readyState = HTMLMediaElement.HAVE_NOTHING;
    loopVideoByHand(video, () => true);
    // Its first frames come before the first look, then it stands.
    video.dispatchEvent(new Event('play'));
    s.time = 0.04;
    video.dispatchEvent(new Event('playing'));
    run(2900);
    expect(touches(s)).toEqual(untouched);
    run(500);
    expect(touches(s)).toEqual({ seeks: [], pauses: 1, plays: 1 });
  });

  it('leaves an element alone that is started but still loading its first frames', () => {
    const { video, s } = fakeVideo();
    s.readyState = HTMLMediaElement.HAVE_NOTHING;
    loopVideoByHand(video, () => true);
    video.dispatchEvent(new Event('play'));
    run(30_000);
    expect(touches(s)).toEqual(untouched);
  });

  it.each<[string, (s: Fake) => void, (s: Fake) => void]>([
    ['playing and moving, however long', () => undefined, (s) => void (s.time = (s.time + 0.1) % 7.5)],
    ['moving by a hair each look (a slow, loaded machine)', () => undefined, (s) => void (s.time += 0.001)],
    ['paused mid-clip', (s) => void (s.paused = true), () => undefined],
    ['seeking for a long while', (s) => void (s.seeking = true), () => undefined],
  ])('leaves an element alone: %s', (_name, setUp, tick) => {
    const { video, s } = fakeVideo();
    s.time = 3;
    loopVideoByHand(video, () => true);
    video.dispatchEvent(new Event('playing'));
    setUp(s);
    run(30_000, () => tick(s));
    expect(touches(s)).toEqual(untouched);
  });

  it('loops at "ended", and plays on only when it should', () => {
    let should = true;
    const { video, s } = fakeVideo();
    loopVideoByHand(video, () => should);
    for (const [playsOn, plays] of [[true, 1], [false, 0]] as const) {
      should = playsOn;
      s.seeks = [];
      s.plays = 0;
      s.time = 8;
      s.paused = true;
      video.dispatchEvent(new Event('ended'));
      expect(touches(s), `plays on: ${playsOn}`).toEqual({ seeks: [0], pauses: 0, plays });
    }
  });

  it('goes on watching after a loop that fires "play" but no "playing" (restarted with only one frame)', () => {
    const { video, s } = fakeVideo();
    loopVideoByHand(video, () => true);
    video.dispatchEvent(new Event('playing'));
    run(1000, () => void (s.time = Math.min(s.time + 0.1, 7.9)));
    // The engine pauses at the end, then fires "ended".
    s.time = 8;
    s.paused = true;
    run(500);
    video.dispatchEvent(new Event('ended'));
    expect(touches(s)).toEqual({ seeks: [0], pauses: 0, plays: 1 });
    run(600, () => void (s.time += 0.1));
    run(3500);
    expect(touches(s)).toEqual({ seeks: [0], pauses: 1, plays: 2 });
  });

  it('loops an element that stands at its end while playing and never fires "ended"', () => {
    const { video, s } = fakeVideo();
    loopVideoByHand(video, () => true);
    video.dispatchEvent(new Event('playing'));
    run(700, () => void (s.time = Math.min(s.time + 0.1, 7.7)));
    s.time = 7.999999999;
    run(600);
    expect(touches(s)).toEqual({ seeks: [0], pauses: 0, plays: 1 });
  });

  it('once let go, or with its source removed, leaves the element alone', () => {
    for (const release of ['dispose', 'emptied'] as const) {
      const { video, s } = fakeVideo();
      s.time = 0.6;
      const dispose = loopVideoByHand(video, () => true);
      video.dispatchEvent(new Event('playing'));
      if (release === 'dispose') dispose();
      else video.dispatchEvent(new Event('emptied'));
      run(10_000);
      if (release === 'dispose') video.dispatchEvent(new Event('ended'));
      expect(touches(s), release).toEqual(untouched);
    }
  });
});
