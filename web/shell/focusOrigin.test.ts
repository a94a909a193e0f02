// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { watchFocusOrigin } from './focusOrigin';

afterEach(() => {
  document.body.innerHTML = '';
});

function slider(): HTMLInputElement {
  const input = document.createElement('input');
  input.type = 'range';
  document.body.appendChild(input);
  return input;
}

// What a real click does: the press, the focus in its default action, the release.
function click(element: HTMLElement) {
  element.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
  element.focus();
  element.dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));
}

function tabTo(element: HTMLElement) {
  (document.activeElement ?? document.body).dispatchEvent(new KeyboardEvent('keydown', { key: 'Tab', bubbles: true }));
  element.focus();
}

describe('focus origin', () => {
  it('tells a control focused by a click from one reached with Tab', () => {
    const origin = watchFocusOrigin(window);
    const [a, b] = [slider(), slider()];
    click(a);
    expect(origin.byPointer(a)).toBe(true);
    tabTo(b);
    expect(origin.byPointer(b)).toBe(false);
    expect(origin.byPointer(a)).toBe(false);
    tabTo(a);
    expect(origin.byPointer(a)).toBe(false);
    // clicked while it already had the focus from the keyboard: no focus event, still the pointer's
    click(a);
    expect(origin.byPointer(a)).toBe(true);
    // a script moving the focus after the release is not the pointer
    b.focus();
    expect(origin.byPointer(b)).toBe(false);
    expect(origin.byPointer(null)).toBe(false);
    origin.stop();
    click(b);
    expect(origin.byPointer(b)).toBe(false);
  });
});
