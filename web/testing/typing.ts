// Typing into React-controlled fields on jsdom: React tracks the value through the native
// setter, so a plain assignment would not be seen as an edit.
import { act } from 'react';

export function typeValue(input: HTMLInputElement, value: string): void {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  setter.call(input, value);
  input.dispatchEvent(new Event('input', { bubbles: true }));
}

/** Types `text` one character at a time, calling `between` after each keystroke. */
export async function typeSlowly(input: HTMLInputElement, text: string, between: () => unknown): Promise<void> {
  await act(async () => input.focus());
  for (let i = 1; i <= text.length; i++) {
    await act(async () => typeValue(input, text.slice(0, i)));
    await between();
  }
}

export function pressKey(target: HTMLElement, key: string): void {
  target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
}
