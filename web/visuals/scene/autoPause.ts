// Hides a video layer after a stretch of near silence and brings it back when the music does.

export interface AutoPauseState {
  visible: boolean;
  quiet: number;
  opacity: number;
}

const QUIET_LEVEL = 0.03;
const WAKE_LEVEL = 0.05;
const QUIET_STEP = 0.016;
// Reached on the 94th consecutive quiet frame.
const QUIET_LIMIT = 1.5;

export function createAutoPause(target: number): AutoPauseState {
  return { visible: true, quiet: 0, opacity: target };
}

export function stepAutoPause(s: AutoPauseState, level: number, paused: boolean, target: number): void {
  if (paused) {
    s.opacity = 0;
    return;
  }
  if (s.visible) {
    if (level < QUIET_LEVEL) {
      s.quiet += QUIET_STEP;
      if (s.quiet >= QUIET_LIMIT) {
        s.visible = false;
        s.opacity = 0;
      }
    } else {
      s.quiet = 0;
      s.opacity = target;
    }
  } else if (level >= WAKE_LEVEL) {
    s.visible = true;
    s.quiet = 0;
    s.opacity = target;
  } else {
    s.opacity = 0;
  }
}

export function resetAutoPause(s: AutoPauseState, target: number): void {
  s.visible = true;
  s.quiet = 0;
  s.opacity = target;
}
