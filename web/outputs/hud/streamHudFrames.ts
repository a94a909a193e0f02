// The HUD's picture: small JPEG frames of the scene canvas, at most 30 a second, each with
// the current overlay, sent to every window as `hud-frame`.
import { copyHudOverlay, type HudOverlay } from './hudOverlay';
import { findSceneCanvas } from '../../visuals/scene/findSceneCanvas';
import { canvasAspect, HUD_FRAME_HEIGHT, widthFor } from './hudSizing';

export const HUD_FRAME_INTERVAL_MS = 1000 / 30;
export const HUD_JPEG_QUALITY = 0.7;

export interface HudFramePayload {
  imageData: string;
  width: number;
  height: number;
  overlay: HudOverlay;
}

export interface HudFrameLoopDeps {
  emit(event: 'hud-frame', payload: HudFramePayload): void;
  overlay(): HudOverlay;
  windowOpen(): boolean;
  findCanvas?: () => HTMLCanvasElement | null;
  now?: () => number;
  requestFrame?: (cb: () => void) => number;
  cancelFrame?: (id: number) => void;
  createCanvas?: () => HTMLCanvasElement;
}

/** Starts the loop; answers the function that stops it. */
export function streamHudFrames(sceneCanvas: HTMLCanvasElement, deps: HudFrameLoopDeps): () => void {
  const find = deps.findCanvas ?? (() => findSceneCanvas());
  const now = deps.now ?? (() => performance.now());
  const request = deps.requestFrame ?? ((cb) => requestAnimationFrame(cb));
  const cancel = deps.cancelFrame ?? ((id) => cancelAnimationFrame(id));
  const target = deps.createCanvas ? deps.createCanvas() : document.createElement('canvas');
  target.height = HUD_FRAME_HEIGHT;
  target.width = widthFor(HUD_FRAME_HEIGHT, canvasAspect(sceneCanvas));
  const ctx = target.getContext('2d');
  let source = sceneCanvas;
  let last = 0;
  let stopped = false;
  let frameId = 0;

  const takeFrame = () => {
    try {
      const current = find();
      if (current && current !== source) source = current;
      const width = widthFor(HUD_FRAME_HEIGHT, canvasAspect(source));
      if (target.width !== width) target.width = width;
      ctx?.drawImage(source, 0, 0, target.width, target.height);
      const imageData = target.toDataURL('image/jpeg', HUD_JPEG_QUALITY);
      deps.emit('hud-frame', { imageData, width: target.width, height: target.height, overlay: copyHudOverlay(deps.overlay()) });
    } catch {
      // a frame that cannot be taken is skipped
    }
  };

  const step = () => {
    if (stopped) return;
    const t = now();
    if (t - last >= HUD_FRAME_INTERVAL_MS) {
      if (!deps.windowOpen()) {
        stopped = true;
        return;
      }
      last = t;
      takeFrame();
    }
    if (deps.windowOpen()) frameId = request(step);
  };
  frameId = request(step);

  return () => {
    stopped = true;
    cancel(frameId);
  };
}
