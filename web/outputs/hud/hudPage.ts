// The HUD window's page: draws the newest frame from the main window and lays the overlay
// over it. Every text here comes from outside (deck titles, file names, notices) and is set
// as text, never parsed as markup.
import { HUD_METERS, meterValue, type HudOverlay } from './hudOverlay';

export const NO_SIGNAL_TEXT = 'Waiting for signal from main window...';
export const NO_SIGNAL_RECHECK_MS = 3000;

export interface HudPageHost {
  listen(event: string, handler: (payload: unknown) => void): Promise<unknown>;
  emit(event: string, payload?: unknown): Promise<void>;
}

export interface HudPageDeps {
  doc: Document;
  host: HudPageHost | null;
  decode(dataUrl: string): Promise<ImageBitmap>;
  requestFrame(cb: () => void): void;
  setTimer(cb: () => void, ms: number): void;
  warn(...args: unknown[]): void;
}

export interface HudPage {
  updateFrame(imageData: string, width: number, height: number): void;
  updateOverlay(data: Partial<HudOverlay>): void;
  framesReceived(): number;
}

interface PendingFrame {
  bitmap: ImageBitmap;
  width: number;
  height: number;
}

/** Off the main thread: fetch the data URL as a blob, then decode it into a bitmap. */
export async function decodeDataUrl(dataUrl: string): Promise<ImageBitmap> {
  const blob = await (await fetch(dataUrl)).blob();
  return createImageBitmap(blob);
}

const str = (v: unknown): string | null => (typeof v === 'string' && v !== '' ? v : typeof v === 'number' ? String(v) : null);

export function startHudPage(deps: HudPageDeps): HudPage {
  const { doc } = deps;
  const byId = (id: string) => doc.getElementById(id) as HTMLElement;
  const display = byId('display') as HTMLCanvasElement;
  const noSignal = byId('no-signal');
  const previewBar = byId('preview-bar');
  const notification = byId('notification');

  const meters = HUD_METERS.map((m) => {
    const root = doc.createElement('div');
    root.className = 'meter';
    const value = doc.createElement('div');
    value.className = 'meter-value';
    value.textContent = '0';
    const bar = doc.createElement('div');
    bar.className = 'meter-bar';
    const fill = doc.createElement('div');
    fill.className = 'meter-fill';
    fill.style.background = m.color;
    bar.appendChild(fill);
    const label = doc.createElement('div');
    label.className = 'meter-label';
    label.style.color = m.color;
    label.textContent = m.label;
    root.append(value, bar, label);
    byId('meters').appendChild(root);
    return { key: m.key, value, fill };
  });

  let frames = 0;
  let pending: PendingFrame | null = null;
  let drawScheduled = false;

  noSignal.textContent = NO_SIGNAL_TEXT;
  const showNoSignal = (shown: boolean) => noSignal.classList.toggle('gone', !shown);

  const renderFrame = () => {
    drawScheduled = false;
    const frame = pending;
    pending = null;
    if (!frame) return;
    if (display.width !== frame.width) display.width = frame.width;
    if (display.height !== frame.height) display.height = frame.height;
    display.getContext('2d')?.drawImage(frame.bitmap, 0, 0);
    frame.bitmap.close();
  };

  const updateFrame = (imageData: string, width: number, height: number) => {
    frames += 1;
    showNoSignal(false);
    deps.decode(imageData).then(
      (bitmap) => {
        // The newest decoded frame wins; the one it replaces is released.
        pending?.bitmap.close();
        pending = { bitmap, width, height };
        if (!drawScheduled) {
          drawScheduled = true;
          deps.requestFrame(renderFrame);
        }
      },
      (error) => deps.warn('[HUD] Frame decode error:', error),
    );
  };

  const setText = (id: string, text: string) => {
    byId(id).textContent = text;
  };

  const updateOverlay = (data: Partial<HudOverlay>) => {
    showNoSignal(false);
    const previewTheme = str(data.previewTheme);
    const previewVideo = str(data.previewVideo);
    const preview = previewTheme
      ? { label: 'THEME', name: previewTheme, color: '#ffff00' }
      : previewVideo
        ? { label: 'VIDEO', name: previewVideo, color: '#00ffff' }
        : null;
    previewBar.classList.toggle('hidden', !preview);
    setText('preview-label', preview?.label ?? '');
    setText('preview-name', preview ? preview.name.toUpperCase() : '');
    byId('preview-name').style.color = preview?.color ?? '';

    const notice = str(data.notification);
    notification.classList.toggle('hidden', !notice);
    setText('notification', notice ?? '');
    setText('current-theme', str(data.currentTheme) ?? '');

    const title = str(data.trackTitle);
    const artist = str(data.trackArtist);
    const bpm = str(data.trackBpm);
    const video = str(data.videoName);
    setText('track-title', title ? title.toUpperCase() : '');
    setText('track-artist', artist ? artist.toUpperCase() : '');
    setText('track-bpm', bpm ? `${bpm} BPM` : '');
    setText('video-name', video ? `VIDEO: ${video}` : '');
    const gain = typeof data.nrgGain === 'number' && Number.isFinite(data.nrgGain) ? data.nrgGain : 1;
    setText('gain', `GAIN ${gain.toFixed(2)}`);

    for (const m of meters) {
      const value = meterValue(data[m.key]);
      m.value.textContent = String(Math.round(value));
      m.fill.style.height = `${value}%`;
    }
  };

  if (deps.host) {
    const host = deps.host;
    void host.listen('hud-frame', (payload) => {
      const p = payload as { imageData?: unknown; width?: unknown; height?: unknown; overlay?: unknown } | null;
      if (!p || typeof p.imageData !== 'string') return;
      updateFrame(p.imageData, Number(p.width) || 0, Number(p.height) || 0);
      if (p.overlay && typeof p.overlay === 'object') updateOverlay(p.overlay as Partial<HudOverlay>);
    });
    void host.listen('hud-overlay', (payload) => {
      if (payload && typeof payload === 'object') updateOverlay(payload as Partial<HudOverlay>);
    });
    void host.emit('hud-ready', {});
  }
  deps.setTimer(() => {
    if (frames === 0) showNoSignal(true);
  }, NO_SIGNAL_RECHECK_MS);

  return { updateFrame, updateOverlay, framesReceived: () => frames };
}
