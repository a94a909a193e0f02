import { useEffect, useRef, type Dispatch, type MutableRefObject, type SetStateAction } from 'react';
import { selectTheme, stepTheme, type ThemeDefinition } from '../visuals/themes';
import type { VisualizerParams } from '../visuals/visualizerParams';
import { libraryVideoAddress } from '../visuals/video/libraryAddress';
import { withChosenVideo } from '../control/video/videoPlayback';
import { watchFocusOrigin, type FocusOrigin } from './focusOrigin';
import { stepLibraryPath, videoNoticeName } from './videoStepping';

export interface ShortcutTargets {
  setParams: Dispatch<SetStateAction<VisualizerParams>>;
  paramsRef: MutableRefObject<VisualizerParams>;
  setUiVisible: Dispatch<SetStateAction<boolean>>;
  notify: (text: string) => void;
  themesRef: MutableRefObject<readonly ThemeDefinition[]>;
  libraryPathsRef: MutableRefObject<readonly string[]>;
  videoRootRef: MutableRefObject<string>;
}

const NON_TEXT_INPUTS = new Set(['range', 'checkbox', 'radio', 'button', 'submit', 'reset', 'file', 'color', 'image']);

/** Keys typed into form fields belong to the field, not to the shortcuts. */
export function isTypingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  const tag = target.tagName;
  // A slider, switch or button keeps no typed text: after the panel's sliders are used with
  // the mouse, "H" and the arrows must still reach the shortcuts.
  if (tag === 'INPUT') return !NON_TEXT_INPUTS.has((target as HTMLInputElement).type);
  return tag === 'TEXTAREA' || tag === 'SELECT';
}

const ARROWS = new Set(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown']);

/** The controls that move with the arrow keys themselves. */
function answersArrows(target: EventTarget | null): boolean {
  return target instanceof HTMLInputElement && (target.type === 'range' || target.type === 'radio');
}

export function useKeyboardShortcuts(targets: ShortcutTargets): void {
  const { setParams, paramsRef, setUiVisible, notify, themesRef, libraryPathsRef, videoRootRef } = targets;

  // Outlives the key listener, which is set up again whenever its targets change.
  const focusOrigin = useRef<FocusOrigin | null>(null);
  useEffect(() => {
    const watcher = watchFocusOrigin(window);
    focusOrigin.current = watcher;
    return () => {
      watcher.stop();
      if (focusOrigin.current === watcher) focusOrigin.current = null;
    };
  }, []);

  useEffect(() => {
    const stepVideo = (direction: 1 | -1) => {
      const root = videoRootRef.current;
      const path = stepLibraryPath(libraryPathsRef.current, paramsRef.current.videoUrl, root, direction);
      if (path === null) return;
      const videoUrl = libraryVideoAddress(root, path);
      paramsRef.current = withChosenVideo(paramsRef.current, videoUrl);
      setParams((p) => withChosenVideo(p, videoUrl));
      notify(`Video: ${videoNoticeName(path)}`);
    };

    const stepThemeBy = (direction: 1 | -1) => {
      // Computed from the latest settings so that two presses in one frame both count.
      const { params: next, theme } = stepTheme(paramsRef.current, direction);
      paramsRef.current = next;
      setParams((p) => stepTheme(p, direction).params);
      notify(`Theme: ${theme.name}`);
    };

    const onKeyDown = (event: KeyboardEvent) => {
      if (isTypingTarget(event.target)) return;
      const key = event.key;
      // One key press does one thing: a slider clicked with the mouse keeps the focus, and an
      // arrow meant for the themes must not also move it; a slider reached with Tab is being
      // worked with the keys and keeps its arrows.
      const byPointer = focusOrigin.current?.byPointer(event.target) ?? false;
      if (ARROWS.has(key) && answersArrows(event.target) && !byPointer) return;
      let handled = true;
      if (key === 'h' || key === 'H') {
        setUiVisible((v) => !v);
      } else if (key.length === 1 && key >= '1' && key <= '8') {
        const theme = themesRef.current[Number(key) - 1];
        if (theme) setParams((p) => selectTheme(p, theme));
        else handled = false;
      } else if (key === 'ArrowLeft') {
        stepThemeBy(-1);
      } else if (key === 'ArrowRight') {
        stepThemeBy(1);
      } else if (key === 'ArrowUp') {
        stepVideo(-1);
      } else if (key === 'ArrowDown') {
        stepVideo(1);
      } else {
        handled = false;
      }
      if (handled) event.preventDefault();
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [setParams, paramsRef, setUiVisible, notify, themesRef, libraryPathsRef, videoRootRef]);
}
