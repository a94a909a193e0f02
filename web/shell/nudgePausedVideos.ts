// Video elements pause when the page's layout or fullscreen state changes; these ask them to
// play again unless the user stopped the video.

export const NUDGE_DELAYS_MS = [50, 150, 300, 500];

/** Asks every paused video with a directly set source to play, unless videos are stopped. */
export function playPausedVideos(videoPaused: () => boolean): void {
  if (videoPaused()) return;
  for (const video of document.querySelectorAll('video')) {
    if (!video.paused || !video.getAttribute('src') || video.srcObject) continue;
    try {
      const attempt = video.play();
      if (attempt && typeof attempt.catch === 'function') attempt.catch(() => {});
    } catch {
      // refused: left paused
    }
  }
}

/** Runs at once and again a few times while the page settles. Returns a cancel function. */
export function nudgePausedVideos(videoPaused: () => boolean): () => void {
  playPausedVideos(videoPaused);
  const timers = NUDGE_DELAYS_MS.map((ms) => setTimeout(() => playPausedVideos(videoPaused), ms));
  return () => timers.forEach(clearTimeout);
}
