// @vitest-environment jsdom
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { buildHudOverlay } from './hudOverlay';
import { NO_SIGNAL_TEXT, startHudPage, type HudPageDeps } from './hudPage';

// The page's own markup, as hud.html ships it.
const page = readFileSync(resolve(import.meta.dirname, '../../hud.html'), 'utf8');
const body = page.slice(page.indexOf('<body>') + 6, page.indexOf('<script'));

interface Decode {
  url: string;
  resolve(b: ImageBitmap): void;
  reject(e: unknown): void;
}

function setup(withHost = true) {
  document.body.innerHTML = body;
  const decodes: Decode[] = [];
  const frames: (() => void)[] = [];
  const timers: (() => void)[] = [];
  const listeners = new Map<string, (p: unknown) => void>();
  const emitted: [string, unknown][] = [];
  const drawn: unknown[] = [];
  HTMLCanvasElement.prototype.getContext = (() => ({ drawImage: (b: unknown) => drawn.push(b) })) as never;
  const deps: HudPageDeps = {
    doc: document,
    host: withHost
      ? {
          listen: async (event, handler) => void listeners.set(event, handler),
          emit: async (event, payload) => void emitted.push([event, payload]),
        }
      : null,
    decode: (url) => new Promise((resolve, reject) => decodes.push({ url, resolve, reject })),
    requestFrame: (cb) => void frames.push(cb),
    setTimer: (cb) => void timers.push(cb),
    warn: vi.fn(),
  };
  const hud = startHudPage(deps);
  return { hud, decodes, frames, timers, listeners, emitted, drawn, deps };
}

const el = (id: string) => document.getElementById(id)!;
const waiting = () => !el('no-signal').classList.contains('gone');
const bitmap = (name: string) => ({ name, close: vi.fn() }) as unknown as ImageBitmap & { close: ReturnType<typeof vi.fn> };
const settle = () => new Promise((r) => setTimeout(r, 0));

const overlay = (over: Partial<Parameters<typeof buildHudOverlay>[0]> = {}) =>
  buildHudOverlay({ notice: null, videoName: null, previewTheme: null, previewVideo: null, currentTheme: null, nrgGain: 1, ...over });

beforeEach(() => {
  delete (window as { pwned?: unknown }).pwned;
});

describe('HUD page', () => {
  it('announces itself, waits for a signal, and shows the waiting text again when no frame came in 3 s', async () => {
    const { listeners, emitted, timers, hud } = setup();
    expect([...listeners.keys()]).toEqual(['hud-frame', 'hud-overlay']);
    expect(emitted).toEqual([['hud-ready', {}]]);
    expect(el('no-signal').textContent).toBe(NO_SIGNAL_TEXT);
    expect(waiting()).toBe(true);
    hud.updateOverlay(overlay());
    expect(waiting()).toBe(false);
    timers[0]();
    expect(waiting()).toBe(true);
  });

  it('once a frame came, the 3 s check leaves the picture alone', () => {
    const { listeners, timers } = setup();
    listeners.get('hud-frame')!({ imageData: 'data:image/jpeg;base64,AA', width: 427, height: 240, overlay: overlay() });
    timers[0]();
    expect(waiting()).toBe(false);
  });

  it('draws only the newest decoded frame and releases every one it replaces', async () => {
    const { hud, decodes, frames, drawn } = setup();
    for (const n of ['a', 'b', 'c']) hud.updateFrame(`data:${n}`, 427, 240);
    const [a, b, c] = [bitmap('a'), bitmap('b'), bitmap('c')];
    decodes[0].resolve(a);
    decodes[1].resolve(b);
    decodes[2].resolve(c);
    await settle();
    expect(frames.length).toBe(1); // one draw scheduled for the three
    frames[0]();
    expect(drawn).toEqual([c]);
    expect([a.close.mock.calls.length, b.close.mock.calls.length, c.close.mock.calls.length]).toEqual([1, 1, 1]);
    const display = el('display') as HTMLCanvasElement;
    expect([display.width, display.height]).toEqual([427, 240]);
  });

  it('logs a frame that cannot be decoded and drops it', async () => {
    const { hud, decodes, frames, deps } = setup();
    hud.updateFrame('data:broken', 427, 240);
    decodes[0].reject(new Error('bad jpeg'));
    await settle();
    expect(deps.warn).toHaveBeenCalledWith('[HUD] Frame decode error:', expect.any(Error));
    expect(frames.length).toBe(0);
  });

  it('shows every outside text as text: a deck title with markup runs nothing', async () => {
    const { hud } = setup();
    const markup = '<img src=x onerror="window.pwned=1">';
    hud.updateOverlay(
      overlay({
        notice: `Theme: ${markup}`,
        track: { title: markup, artist: `<b>${markup}</b>`, bpm: 128 },
        videoName: markup,
        previewVideo: markup,
        currentTheme: markup,
      }),
    );
    await settle();
    expect(document.querySelectorAll('img, b').length).toBe(0);
    expect((window as { pwned?: unknown }).pwned).toBeUndefined();
    expect(el('track-title').textContent).toBe(markup.toUpperCase());
    expect(el('track-artist').textContent).toBe(`<B>${markup.toUpperCase()}</B>`);
    expect(el('video-name').textContent).toBe(`VIDEO: ${markup}`);
    expect(el('notification').textContent).toBe(`Theme: ${markup}`);
    expect(el('preview-name').textContent).toBe(markup.toUpperCase());
    expect(el('current-theme').textContent).toBe(markup);
  });

  it('lays out the overlay: preview, track lines, gain and meters', () => {
    const { hud } = setup();
    hud.updateOverlay({
      ...overlay({ notice: 'HUD: Opened', track: { title: 'Night Drive', artist: 'Kavinsky', bpm: 124 }, videoName: 'Ocean', previewTheme: '🌀 Vortex Tunnel', previewVideo: 'Ignored', currentTheme: '🌐 LED Wall', nrgGain: 0 }),
      energy: 150,
      bass: 42.6,
      mid: -5,
    });
    expect(el('preview-bar').classList.contains('hidden')).toBe(false);
    expect([el('preview-label').textContent, el('preview-name').textContent]).toEqual(['THEME', '🌀 VORTEX TUNNEL']);
    expect([el('track-title').textContent, el('track-artist').textContent, el('track-bpm').textContent]).toEqual(['NIGHT DRIVE', 'KAVINSKY', '124 BPM']);
    expect(el('gain').textContent).toBe('GAIN 0.00');
    const values = [...document.querySelectorAll('.meter-value')].map((e) => e.textContent);
    const fills = [...document.querySelectorAll<HTMLElement>('.meter-fill')].map((e) => e.style.height);
    expect(values).toEqual(['100', '43', '0', '0']);
    expect(fills).toEqual(['100%', '42.6%', '0%', '0%']);
    expect([...document.querySelectorAll('.meter-label')].map((e) => e.textContent)).toEqual(['NRG', 'LOW', 'MID', 'HI']);

    // Texts that go away empty their elements; without a gain key it reads 1.
    hud.updateOverlay({ previewVideo: 'Clip' });
    expect([el('preview-label').textContent, el('preview-name').textContent]).toEqual(['VIDEO', 'CLIP']);
    expect(el('notification').classList.contains('hidden')).toBe(true);
    expect([el('track-title').textContent, el('track-bpm').textContent, el('video-name').textContent]).toEqual(['', '', '']);
    expect(el('gain').textContent).toBe('GAIN 1.00');
    hud.updateOverlay({});
    expect(el('preview-bar').classList.contains('hidden')).toBe(true);
  });

  it('outside the application it still shows the waiting text and registers nothing', () => {
    const { emitted, listeners } = setup(false);
    expect(waiting()).toBe(true);
    expect(listeners.size + emitted.length).toBe(0);
  });
});
