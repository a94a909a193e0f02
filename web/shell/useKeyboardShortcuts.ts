import { useEffect, type Dispatch, type MutableRefObject, type SetStateAction } from 'react';
import { selectTheme, stepTheme, type ThemeDefinition } from '../visuals/themes';
import type { VisualizerParams } from '../visuals/visualizerParams';
import { libraryVideoAddress } from '../visuals/video/libraryAddress';
import { withChosenVideo } from '../control/video/videoPlayback';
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

export function useKeyboardShortcuts(targets: ShortcutTargets): void {
  const { setParams, paramsRef, setUiVisible, notify, themesRef, libraryPathsRef, videoRootRef } = targets;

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
      if (key === 'h' || key === 'H') {
        setUiVisible((v) => !v);
      } else if (key.length === 1 && key >= '1' && key <= '8') {
        const theme = themesRef.current[Number(key) - 1];
        if (theme) setParams((p) => selectTheme(p, theme));
      } else if (key === 'ArrowLeft') {
        stepThemeBy(-1);
      } else if (key === 'ArrowRight') {
        stepThemeBy(1);
      } else if (key === 'ArrowUp') {
        stepVideo(-1);
      } else if (key === 'ArrowDown') {
        stepVideo(1);
      }
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [setParams, paramsRef, setUiVisible, notify, themesRef, libraryPathsRef, videoRootRef]);
}
