import { flushPendingWrites } from '../library/pendingWrites';
import { WINDOW_CLOSING_EVENT } from '../visuals/scene/StopFramesOnClose';

/**
 * The page's part of closing the window: the native close sequence calls this global and
 * waits (a bounded moment) for the promise before the web view goes; a browser gets the same
 * flush on `pagehide`.
 */
export const CLOSE_FLUSH_GLOBAL = '__SIVRA_FLUSH_BEFORE_CLOSE__';

export function installCloseFlush(target: Window = window): void {
  const beforeClose = () => {
    // The scene stops first, so that its frames no longer hold up the writes.
    target.dispatchEvent(new Event(WINDOW_CLOSING_EVENT));
    return flushPendingWrites();
  };
  Object.defineProperty(target, CLOSE_FLUSH_GLOBAL, { value: beforeClose, configurable: true });
  target.addEventListener('pagehide', () => void flushPendingWrites());
}
