// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { act } from 'react';
import { render, type Rendered } from '../testing/renderHook';
import { AlertDialog } from './AlertDialog';
import { dismissAlert, showAlert, shownAlert } from './alerts';

afterEach(() => {
  while (shownAlert() !== null) dismissAlert();
  document.body.innerHTML = '';
});

const dialog = (view: Rendered) => view.container.querySelector('[role="alertdialog"]');
const okButton = (view: Rendered) =>
  [...view.container.querySelectorAll('button')].find((b) => b.textContent === 'OK') as HTMLButtonElement;
const press = (key: string, target: EventTarget = document.activeElement ?? window, repeat = false) =>
  act(async () => void target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, repeat })));

describe('AlertDialog', () => {
  it('appears with the text and the focus on OK; OK closes it', async () => {
    const view = await render(<AlertDialog />);
    expect(dialog(view)).toBeNull();
    await act(async () => showAlert('Could not access microphone. Please ensure permissions are granted.'));
    expect(dialog(view)?.textContent).toContain('Could not access microphone. Please ensure permissions are granted.');
    expect(dialog(view)?.getAttribute('aria-modal')).toBe('true');
    expect(document.activeElement).toBe(okButton(view));
    await act(async () => okButton(view).click());
    expect(dialog(view)).toBeNull();
    await view.unmount();
  });

  it('shows queued messages in turn: Enter closes one, Escape the next; a held key closes only one', async () => {
    const view = await render(<AlertDialog />);
    await act(async () => {
      showAlert('Enable MIDI first');
      showAlert('No MIDI devices found');
      showAlert('MIDI initialization failed');
    });
    expect(dialog(view)?.textContent).toContain('Enable MIDI first');
    await press('Enter');
    expect(dialog(view)?.textContent).toContain('No MIDI devices found');
    expect(document.activeElement).toBe(okButton(view));
    await press('Enter', window, true);
    expect(dialog(view)?.textContent).toContain('No MIDI devices found');
    await press('Escape');
    expect(dialog(view)?.textContent).toContain('MIDI initialization failed');
    await press('Escape', document.body);
    expect(dialog(view)).toBeNull();
    await view.unmount();
  });

  it('keeps the keys while open: shortcuts and the control under it see none, Tab stays on OK', async () => {
    const slider = document.createElement('input');
    slider.type = 'range';
    document.body.appendChild(slider);
    slider.focus();
    const reached: string[] = [];
    const shortcut = (e: KeyboardEvent) => reached.push(e.key);
    window.addEventListener('keydown', shortcut);
    try {
      const view = await render(<AlertDialog />);
      await act(async () => showAlert('Enable MIDI first'));
      for (const key of ['ArrowRight', 'h', '1', 'Tab']) await press(key);
      await press('ArrowLeft', slider);
      expect(reached).toEqual([]);
      expect(document.activeElement).toBe(okButton(view));
      await press('Enter');
      expect(dialog(view)).toBeNull();
      // closed: focus goes back where it was and keys reach the page again
      expect(document.activeElement).toBe(slider);
      await press('ArrowRight');
      expect(reached).toEqual(['ArrowRight']);
      await view.unmount();
    } finally {
      window.removeEventListener('keydown', shortcut);
    }
  });
});
