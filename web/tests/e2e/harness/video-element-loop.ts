// Test page: plays the library's default clip, as the application's media server serves it
// (or `?src=<url>` outside the application), in two muted video elements and watches them from
// when both play until the one looped by hand has looped `?loops=` times (default 3), at most
// `?seconds=` (default 90): one looping with the engine's own `loop`, one made by the scene's
// createVideoElement (which loops by hand). It posts, per element, how often it came back to
// the start at the end of the clip (a loop) and how often it jumped back anywhere else (a
// fault), to `?report=<url>`. The hand-looped element is judged by its events (a seek back right
// after "ended", or from the very end, is its loop), so a busy machine's late timers cannot misread it; the engine's
// own loop fires no "ended" and is judged from its position, sampled every 100 ms.
import { createVideoElement } from '../../../visuals/scene/sharedVideoSource';
import { assetUrl, isNativeHost, resolveResource } from '../../../host/host';
import { VIDEO_LIBRARY_RESOURCE_PATH } from '../../../visuals/video/loadVideoLibrary';

interface LoopReport {
  loops: number;
  strayJumps: number;
  jumps: [number, number][];
  duration: number;
  readyState: number;
  error: string | null;
  // What the element last showed and which media events it fired, to tell a stall from a refusal.
  paused?: boolean;
  currentTime?: number;
  events?: Record<string, number>;
}

const WATCHED_EVENTS = ['playing', 'pause', 'waiting', 'stalled', 'ended', 'seeking', 'seeked', 'suspend', 'error'];

const params = new URLSearchParams(location.search);

async function clipUrl(): Promise<string> {
  const given = params.get('src');
  if (given || !isNativeHost()) return given ?? '/videos/tavrilume-girl.mp4';
  const library = assetUrl(await resolveResource(VIDEO_LIBRARY_RESOURCE_PATH)).replace(/\/+$/, '');
  return `${library}/tavrilume-girl.mp4`;
}
const seconds = Number(params.get('seconds') ?? 90);
const wantedLoops = Number(params.get('loops') ?? 3);

function watch(video: HTMLVideoElement): { stop: () => LoopReport; loops: () => number } {
  const report: LoopReport = { loops: 0, strayJumps: 0, jumps: [], duration: 0, readyState: 0, error: null };
  let last = 0;
  const timer = setInterval(() => {
    const t = video.currentTime;
    const d = video.duration;
    if (t < last - 0.05) {
      // Back to the start from near the end is the loop; any other jump back is not.
      if (Number.isFinite(d) && last > d - 0.5 && t < 0.5) report.loops++;
      else report.strayJumps++;
      if (report.jumps.length < 20) report.jumps.push([last, t]);
    }
    last = t;
  }, 100);
  return {
    loops: () => report.loops,
    stop: () => {
      clearInterval(timer);
      report.duration = video.duration;
      report.readyState = video.readyState;
      report.error = video.error ? `${video.error.code} ${video.error.message}` : null;
      return report;
    },
  };
}

function watchEvents(video: HTMLVideoElement): { report: () => LoopReport; loops: () => number } {
  const report: LoopReport = { loops: 0, strayJumps: 0, jumps: [], duration: 0, readyState: 0, error: null };
  let ended = false;
  let last = 0;
  const events: Record<string, number> = {};
  for (const name of WATCHED_EVENTS) video.addEventListener(name, () => (events[name] = (events[name] ?? 0) + 1));
  video.addEventListener('timeupdate', () => {
    if (!video.seeking) last = video.currentTime;
  });
  video.addEventListener('ended', () => {
    ended = true;
  });
  video.addEventListener('seeking', () => {
    // A seek to the start from the very end is a loop, with or without "ended" before it.
    const fromEnd = ended || (Number.isFinite(video.duration) && last > video.duration - 0.1);
    if (fromEnd && video.currentTime < 0.5) report.loops++;
    else {
      report.strayJumps++;
      if (report.jumps.length < 20) report.jumps.push([last, video.currentTime]);
    }
    ended = false;
  });
  return {
    loops: () => report.loops,
    report: () => {
      report.paused = video.paused;
      report.currentTime = video.currentTime;
      report.events = events;
      report.duration = video.duration;
      report.readyState = video.readyState;
      report.error = video.error ? `${video.error.code} ${video.error.message}` : null;
      return report;
    },
  };
}

void (async () => {
  const src = await clipUrl();
  const engine = document.createElement('video');
  engine.muted = true;
  engine.loop = true;
  engine.playsInline = true;
  engine.src = src;
  void engine.play().catch(() => undefined);
  const byHand = createVideoElement(src, () => true);
  document.body.append(engine, byHand);
  // The watch starts once both play, so a slow start on a busy machine does not eat into it.
  const playing = (v: HTMLVideoElement) =>
    new Promise<void>((resolve) => (v.paused ? v.addEventListener('playing', () => resolve(), { once: true }) : resolve()));
  await Promise.race([Promise.all([playing(engine), playing(byHand)]), new Promise((r) => setTimeout(r, 30_000))]);
  const engineWatch = watch(engine);
  const hand = watchEvents(byHand);
  // Its loops are also counted from its position, sampled as the engine's is: a wrap from the
  // end to the start is a loop whether or not its events were seen. Jumps elsewhere are judged by
  // the events alone, which late timers cannot misread.
  const handSampled = watch(byHand);
  const handLoops = () => Math.max(hand.loops(), handSampled.loops());
  const end = performance.now() + seconds * 1000;
  while (handLoops() < wantedLoops && performance.now() < end) await new Promise((r) => setTimeout(r, 100));
  const loops = handLoops();
  const [engineLoop, handLoop] = [engineWatch.stop(), { ...hand.report(), loops }];
  handSampled.stop();
  const results = { src, engineLoop, handLoop };
  (window as unknown as { __loopResults: unknown }).__loopResults = results;
  const report = params.get('report');
  if (report) await fetch(report, { method: 'POST', body: JSON.stringify(results) });
})();
