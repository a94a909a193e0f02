// The HUD: inside the application a second, always-on-top window labelled `hud` that mirrors
// the scene through `hud-frame` events; in a browser a picture-in-picture view instead.
import { useCallback, useEffect, useRef, useState } from 'react';
import { closeWindow, createWebviewWindow, emit, errorText, isNativeHost, listen } from '../../host/host';
import type { HudOverlay } from './hudOverlay';
import { findSceneCanvas } from '../../visuals/scene/findSceneCanvas';
import { hudWindowSize } from './hudSizing';
import { PictureInPictureHud } from './pictureInPictureHud';
import { streamHudFrames } from './streamHudFrames';

export const HUD_LABEL = 'hud';

export interface HudOptions {
  notify(text: string): void;
  showUi(): void;
  overlay(): HudOverlay;
}

export interface Hud {
  hudOpen: boolean;
  toggleHud(): Promise<void>;
}

type WindowState = 'none' | 'opening' | 'open';

interface HostWindowEvent {
  label?: unknown;
  error?: unknown;
}

export function useHud(options: HudOptions): Hud {
  const [hudOpen, setHudOpen] = useState(false);
  const optionsRef = useRef(options);
  optionsRef.current = options;
  const windowState = useRef<WindowState>('none');
  const openingCanvas = useRef<HTMLCanvasElement | null>(null);
  const stopLoop = useRef<(() => void) | null>(null);
  const pip = useRef<PictureInPictureHud | null>(null);

  const endLoop = () => {
    stopLoop.current?.();
    stopLoop.current = null;
  };

  const forget = useCallback(() => {
    windowState.current = 'none';
    openingCanvas.current = null;
    setHudOpen(false);
    endLoop();
  }, []);

  // The shell reports the window's creation, its failure and its end to this page.
  useEffect(() => {
    if (!isNativeHost()) return;
    let alive = true;
    const offs: (() => void)[] = [];
    const on = (event: string, handler: (p: HostWindowEvent) => void) =>
      listen<HostWindowEvent>(event, (p) => {
        if (p && p.label === HUD_LABEL) handler(p);
      }).then(
        (off) => (alive ? offs.push(off) : off()),
        () => {},
      );
    void on('host://created', () => {
      const canvas = openingCanvas.current;
      if (windowState.current !== 'opening' || !canvas) return;
      windowState.current = 'open';
      setHudOpen(true);
      optionsRef.current.showUi();
      optionsRef.current.notify('HUD: Opened');
      endLoop();
      stopLoop.current = streamHudFrames(canvas, {
        emit: (event, payload) => void emit(event, payload).catch(() => {}),
        overlay: () => optionsRef.current.overlay(),
        windowOpen: () => windowState.current === 'open',
      });
    });
    void on('host://error', (p) => {
      if (windowState.current !== 'opening') return;
      forget();
      const message = typeof p.error === 'string' && p.error ? p.error : 'Failed';
      optionsRef.current.notify(`HUD: ${message}`);
    });
    // Closed by its own window button or by the system: no notice, the button resets.
    void on('host://destroyed', () => {
      if (windowState.current !== 'none') forget();
    });
    return () => {
      alive = false;
      for (const off of offs) off();
      endLoop();
    };
  }, [forget]);

  const toggleNative = useCallback(async () => {
    const { notify } = optionsRef.current;
    if (windowState.current !== 'none') {
      try {
        await closeWindow(HUD_LABEL);
      } catch {
        // a window already gone
      }
      forget();
      notify('HUD: Closed');
      return;
    }
    const canvas = findSceneCanvas();
    if (!canvas) {
      notify('HUD: Canvas not ready');
      return;
    }
    const { width, height } = hudWindowSize(canvas);
    windowState.current = 'opening';
    openingCanvas.current = canvas;
    try {
      await createWebviewWindow({
        label: HUD_LABEL,
        url: '/hud.html',
        title: 'Tavrilume HUD',
        width,
        height,
        x: 50,
        y: 50,
        alwaysOnTop: true,
        decorations: true,
        resizable: true,
      });
    } catch (error) {
      // The shell refused before making anything (a window already there, say).
      forget();
      notify(`HUD: ${errorText(error) || 'Failed'}`);
    }
  }, [forget]);

  const toggleBrowser = useCallback(async () => {
    pip.current ??= new PictureInPictureHud({
      overlay: () => optionsRef.current.overlay(),
      onClosed: () => setHudOpen(false),
    });
    const result = await pip.current.toggle();
    const { notify, showUi } = optionsRef.current;
    switch (result) {
      case 'opened':
        setHudOpen(true);
        showUi();
        return;
      case 'closed':
        setHudOpen(false);
        return;
      case 'unsupported':
        notify('HUD: Not supported in this browser');
        return;
      case 'no-canvas':
        notify('HUD: Canvas not ready');
        return;
      case 'failed':
        notify('HUD: Failed to open');
        return;
    }
  }, []);

  const toggleHud = useCallback(async () => {
    try {
      if (isNativeHost()) await toggleNative();
      else await toggleBrowser();
    } catch {
      optionsRef.current.notify('HUD: Failed to open');
    }
  }, [toggleNative, toggleBrowser]);

  useEffect(() => () => pip.current?.dispose(), []);

  return { hudOpen, toggleHud };
}
