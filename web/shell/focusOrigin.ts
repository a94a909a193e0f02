/**
 * Tells whether the focused element got the focus from the pointer (a click or a drag) or
 * otherwise (Tab, or a script). A control clicked with the mouse keeps the focus afterwards,
 * and the application's shortcut keys must then not also move it; a control reached with the
 * keyboard is being worked with the keyboard and keeps the keys it answers.
 */
export interface FocusOrigin {
  byPointer: (element: EventTarget | null) => boolean;
  stop: () => void;
}

export function watchFocusOrigin(target: Window = window): FocusOrigin {
  // The focus moves in the default action of the button press, between these two events.
  let pressing = false;
  let pointerFocused: EventTarget | null = null;
  const onDown = (event: MouseEvent) => {
    pressing = true;
    // A click on the control that has the focus already moves no focus, and counts all the same.
    if (event.target !== null && event.target === target.document.activeElement) pointerFocused = event.target;
  };
  const onUp = () => {
    pressing = false;
  };
  const onFocusIn = (event: FocusEvent) => {
    pointerFocused = pressing ? event.target : null;
  };
  const options = { capture: true, passive: true };
  target.addEventListener('mousedown', onDown, options);
  target.addEventListener('mouseup', onUp, options);
  target.addEventListener('keydown', onUp, options);
  target.addEventListener('focusin', onFocusIn, options);
  return {
    byPointer: (element) => element !== null && element === pointerFocused,
    stop: () => {
      target.removeEventListener('mousedown', onDown, options);
      target.removeEventListener('mouseup', onUp, options);
      target.removeEventListener('keydown', onUp, options);
      target.removeEventListener('focusin', onFocusIn, options);
    },
  };
}
