import { useCallback, useMemo, useRef } from 'react';
import { createAutoPause, resetAutoPause, stepAutoPause, type AutoPauseState } from './autoPause';

export interface AutoPause {
  /** Once per frame with the visual energy and whether the video is paused. */
  updateAutoPause(level: number, paused: boolean): void;
  /** The opacity to multiply the layer's video opacity by; read it in the frame callback. */
  opacityRef: { readonly current: number };
  reset(): void;
}

export function useAutoPause(targetOpacity: number): AutoPause {
  const target = useRef(targetOpacity);
  target.current = targetOpacity;
  const state = useRef<AutoPauseState | null>(null);
  if (state.current === null) state.current = createAutoPause(targetOpacity);
  const s = state.current;

  const updateAutoPause = useCallback((level: number, paused: boolean) => stepAutoPause(s, level, paused, target.current), [s]);
  const reset = useCallback(() => resetAutoPause(s, target.current), [s]);
  const opacityRef = useMemo(
    () => ({
      get current() {
        return s.opacity;
      },
    }),
    [s],
  );
  return useMemo(() => ({ updateAutoPause, opacityRef, reset }), [updateAutoPause, opacityRef, reset]);
}
