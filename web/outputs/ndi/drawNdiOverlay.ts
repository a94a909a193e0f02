// The NDI picture's own overlay: track title and artist at the lower right, a notice in the
// middle. Drawn once per change into a transparent canvas that is composited over every frame.
import type { NdiOverlay } from './ndiTypes';

type Ctx2d = OffscreenCanvasRenderingContext2D | CanvasRenderingContext2D;

export const NDI_TITLE_FONT_FAMILY = '"Bebas Neue", Impact, sans-serif';

export function drawNdiOverlay(ctx: Ctx2d, width: number, height: number, overlay: NdiOverlay): void {
  const s = height / 1080;
  const margin = Math.round(40 * s);
  ctx.clearRect(0, 0, width, height);
  ctx.textBaseline = 'alphabetic';

  if (overlay.trackTitle) {
    const x = width - margin;
    const y = height - margin;
    ctx.font = `bold ${Math.round(48 * s)}px ${NDI_TITLE_FONT_FAMILY}`;
    ctx.textAlign = 'right';
    const title = overlay.trackTitle.toUpperCase();
    ctx.fillStyle = '#000000';
    ctx.fillText(title, x + 2, y + 2);
    ctx.fillStyle = '#ffffff';
    ctx.fillText(title, x, y);
    if (overlay.trackArtist) {
      const size = Math.round(28 * s);
      ctx.font = `${size}px sans-serif`;
      ctx.fillStyle = '#cccccc';
      ctx.fillText(overlay.trackArtist.toUpperCase(), x, y + size + 4);
    }
  }

  if (overlay.notification) {
    ctx.font = `bold ${Math.round(64 * s)}px sans-serif`;
    ctx.textAlign = 'center';
    ctx.fillStyle = '#ff4444';
    ctx.fillText(overlay.notification.toUpperCase(), width / 2, height / 2);
  }
}
