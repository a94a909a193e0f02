// A playing element is looked at every CHECK_MS. Standing within AT_END_S of its end for
// STUCK_AT_END_MS, it is looped; standing anywhere else for STANDING_MS, it is started again (a
// healthy one was seen standing up to 1.4 s on a loaded machine).
const CHECK_MS = 250;
const AT_END_S = 0.05;
const STUCK_AT_END_MS = 500;
const STANDING_MS = 3000;

/**
 * Loops a video element by hand and keeps it moving while it plays; `shouldPlay` says whether
 * it is meant to play on after a loop. Returns a function that lets the element go.
 *
 * WebKitGTK's own `loop` on a file served with byte ranges misbehaves: after the first pass it
 * keeps seeking back to the start every half second. So the element loops by seeking back on
 * "ended". On a busy machine WebKitGTK can also stop a nanosecond short of the duration and never
 * fire "ended" (an element standing at its end while playing is looped all the same), and it can
 * stop for good while it plays (seen 0.04 to 3.4 s into a clip), neither paused nor seeking, with
 * only its current frame: an element whose time stands that long is started again. A moving
 * element is never touched.
 */
export function loopVideoByHand(video: HTMLVideoElement, shouldPlay: () => boolean): () => void {
  video.loop = false;
  const play = () => {
    if (shouldPlay()) void Promise.resolve(video.play()).catch(() => undefined);
  };
  const loop = () => {
    video.currentTime = 0;
    play();
  };
  // A stalled element moves again after a pause and a new start (neither play() alone nor a seek
  // to where it stands moved one); it goes on from where its clock has got to.
  const unstick = () => {
    video.pause();
    play();
  };
  const atEnd = () => Number.isFinite(video.duration) && video.currentTime >= video.duration - AT_END_S;

  let timer: ReturnType<typeof setTimeout> | undefined;
  let lastTime = Number.NaN;
  // Only an element that has begun to play can stand: one still loading its first frames (after
  // "play", before "playing") has not. It can stall at its very first frame.
  let began = false;
  // When its time was last seen to change. Measured on the clock, not in looks: on a busy
  // machine the looks come late, and a stall would stand longer.
  let movedAt = 0;
  const stopWatching = () => {
    clearTimeout(timer);
    timer = undefined;
    lastTime = Number.NaN;
  };
  const check = () => {
    timer = undefined;
    if (video.paused) {
      stopWatching();
      return;
    }
    const time = video.currentTime;
    const now = Date.now();
    // A hidden page's media may be held by the engine; a seek is the engine's own move.
    const held = video.seeking || document.hidden;
    if (!began || held || time !== lastTime) movedAt = now;
    lastTime = time;
    const standing = now - movedAt;
    if (atEnd() ? standing >= STUCK_AT_END_MS : standing >= STANDING_MS) {
      movedAt = now;
      if (atEnd()) loop();
      else unstick();
    }
    watch();
  };
  function watch() {
    if (timer === undefined && !video.paused) timer = setTimeout(check, CHECK_MS);
  }

  // "play", not only "playing": started again with only its current frame (after a loop), an
  // element fires no "playing".
  const listeners: [string, () => void][] = [
    ['ended', loop],
    ['play', watch],
    [
      'playing',
      () => {
        began = true;
        watch();
      },
    ],
    [
      'emptied',
      () => {
        began = false;
        stopWatching();
      },
    ],
  ];
  for (const [type, listener] of listeners) video.addEventListener(type, listener);
  began = !video.paused && video.readyState >= HTMLMediaElement.HAVE_CURRENT_DATA;
  if (!video.paused) watch();
  return () => {
    for (const [type, listener] of listeners) video.removeEventListener(type, listener);
    stopWatching();
  };
}
