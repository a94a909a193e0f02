import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { dismissAlert, MAX_WAITING_ALERTS, showAlert, shownAlert, subscribeAlerts, waitingAlerts } from './alerts';

afterEach(() => {
  while (shownAlert() !== null) dismissAlert();
});

describe('the alert queue', () => {
  it('shows messages one at a time, in the order raised, and tells listeners of each change', () => {
    const seen: (string | null)[] = [];
    const stop = subscribeAlerts(() => seen.push(shownAlert()));
    showAlert('Enable MIDI first');
    showAlert('No MIDI devices found');
    expect(shownAlert()).toBe('Enable MIDI first');
    dismissAlert();
    expect(shownAlert()).toBe('No MIDI devices found');
    dismissAlert();
    expect(shownAlert()).toBeNull();
    dismissAlert(); // nothing open: nothing happens
    stop();
    showAlert('unheard');
    expect(seen).toEqual(['Enable MIDI first', 'Enable MIDI first', 'No MIDI devices found', null]);
  });

  it('does not queue a text already waiting, and keeps the queue bounded', () => {
    showAlert('Enable MIDI first');
    showAlert('Enable MIDI first');
    expect(waitingAlerts()).toEqual(['Enable MIDI first']);
    for (let i = 0; i < 100; i++) showAlert(`failure ${i}`);
    expect(waitingAlerts()).toHaveLength(MAX_WAITING_ALERTS);
    expect(waitingAlerts()[MAX_WAITING_ALERTS - 1]).toBe(`failure ${MAX_WAITING_ALERTS - 2}`);
    // once read, the same text may come again
    while (shownAlert() !== null) dismissAlert();
    showAlert('Enable MIDI first');
    expect(shownAlert()).toBe('Enable MIDI first');
  });

  it('a listener that unsubscribes while being told does not stop the others', () => {
    const other = vi.fn();
    const stop = subscribeAlerts(() => stop());
    subscribeAlerts(other);
    showAlert('x');
    expect(other).toHaveBeenCalledTimes(1);
  });
});

// The web view's native dialogs freeze the picture, the NDI feed and the lighting reporter.
describe('the front-end sources', () => {
  // A bare call or the dialog reached through the global object.
  const native = /(^|[^\w.$:'"])(alert|confirm|prompt)\s*\(|\b(window|self|globalThis)\s*\.\s*(alert|confirm|prompt)\b|\[\s*['"](alert|confirm|prompt)['"]\s*\]/;

  it.each([
    ["window.alert('Enable MIDI first');", true],
    ['if (confirm(text)) reset();', true],
    ['const answer = prompt ("name");', true],
    ["globalThis['alert'](text);", true],
    ['self.confirm', true],
    ["showAlert('Enable MIDI first');", false],
    ['const tell = options.alert ?? showAlert;', false],
    ["['javascript:alert(1)'],", false],
  ])('the scan tells a native dialog: %s', (line, found) => {
    expect(native.test(line)).toBe(found);
  });

  it('never open a native alert, confirm or prompt dialog', () => {
    const root = join(import.meta.dirname, '..');
    const skipped = new Set(['node_modules', 'dist', 'public']);
    const files: string[] = [];
    const walk = (dir: string) => {
      for (const entry of readdirSync(dir, { withFileTypes: true })) {
        if (entry.isDirectory()) {
          if (!skipped.has(entry.name)) walk(join(dir, entry.name));
        } else if (/\.(tsx?|m?js|html)$/.test(entry.name) && join(dir, entry.name) !== import.meta.filename) {
          files.push(join(dir, entry.name));
        }
      }
    };
    walk(root); // this file's table of examples aside
    expect(files.length).toBeGreaterThan(100);
    const offenders = files.flatMap((file) =>
      readFileSync(file, 'utf8')
        .split('\n')
        .map((line, i) => ({ line, at: `${relative(root, file)}:${i + 1}` }))
        .filter(({ line }) => native.test(line))
        .map(({ at, line }) => `${at}: ${line.trim()}`),
    );
    expect(offenders).toEqual([]);
  });
});
