import { useEffect } from 'react';
import { useThree } from '@react-three/fiber';

/** Sent on the window when its close begins, before the page is asked to finish its writes. */
export const WINDOW_CLOSING_EVENT = 'sivra:window-closing';

/**
 * Stops the canvas's frame loop once the window begins to close. On a loaded machine each
 * software-rendered frame holds the page's thread long enough that the last writes the close
 * waits for would not finish in time. It goes through the canvas's store rather than React
 * state, so that stopping costs no render of the scene.
 */
export function StopFramesOnClose(): null {
  const setFrameloop = useThree((s) => s.setFrameloop);
  useEffect(() => {
    const stop = () => setFrameloop('never');
    window.addEventListener(WINDOW_CLOSING_EVENT, stop);
    return () => window.removeEventListener(WINDOW_CLOSING_EVENT, stop);
  }, [setFrameloop]);
  return null;
}
