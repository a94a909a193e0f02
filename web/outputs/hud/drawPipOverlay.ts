// The overlay drawn into the browser's picture-in-picture HUD, where no page can lay elements
// over the picture.
import { HUD_METERS, meterValue, type HudOverlay } from './hudOverlay';

type Ctx = CanvasRenderingContext2D;

function shadowed(ctx: Ctx, text: string, x: number, y: number, color: string, shift: number) {
  ctx.fillStyle = '#000000';
  ctx.fillText(text, x + shift, y + shift);
  ctx.fillStyle = color;
  ctx.fillText(text, x, y);
}

export function drawPipOverlay(ctx: Ctx, width: number, height: number, o: HudOverlay): void {
  ctx.save();
  ctx.textBaseline = 'middle';
  const preview = o.previewTheme
    ? { label: 'THEME', name: o.previewTheme, color: '#ffff00' }
    : o.previewVideo
      ? { label: 'VIDEO', name: o.previewVideo, color: '#00ffff' }
      : null;
  if (preview) {
    ctx.fillStyle = 'rgba(0, 0, 0, 0.7)';
    ctx.fillRect(0, 0, width, 50);
    ctx.textAlign = 'center';
    ctx.font = 'bold 14px sans-serif';
    ctx.fillStyle = '#888888';
    ctx.fillText(preview.label, width / 2, 15);
    ctx.font = 'bold 24px sans-serif';
    shadowed(ctx, preview.name.toUpperCase(), width / 2, 34, preview.color, 2);
  }
  if (o.notification) {
    ctx.textAlign = 'center';
    ctx.font = 'bold 32px sans-serif';
    shadowed(ctx, o.notification.toUpperCase(), width / 2, height / 2, '#ff4444', 2);
  }
  if (!o.previewTheme && o.currentTheme) {
    ctx.textAlign = 'left';
    ctx.textBaseline = 'top';
    ctx.font = 'bold 12px sans-serif';
    shadowed(ctx, o.currentTheme, 10, 10, '#666666', 2);
  }

  ctx.textAlign = 'right';
  ctx.textBaseline = 'alphabetic';
  const right = width - 15;
  let y = height - 20;
  const line = (text: string, size: number, color: string, step: number) => {
    ctx.font = `bold ${size}px sans-serif`;
    shadowed(ctx, text, right, y, color, 1);
    y -= step;
  };
  if (o.videoName) line(`VIDEO: ${o.videoName}`, 12, '#66ff66', 18);
  if (o.trackBpm) line(`${o.trackBpm} BPM`, 14, '#ff6666', 20);
  if (o.trackArtist) line(o.trackArtist.toUpperCase(), 16, '#cccccc', 24);
  if (o.trackTitle) line(o.trackTitle.toUpperCase(), 22, '#ffffff', 0);

  const top = height - 110;
  HUD_METERS.forEach((m, i) => {
    const x = 15 + i * 32;
    const value = meterValue(o[m.key]);
    ctx.fillStyle = 'rgba(0, 0, 0, 0.7)';
    ctx.fillRect(x, top, 24, 80);
    ctx.fillStyle = m.color;
    const fill = (80 * value) / 100;
    ctx.fillRect(x, top + 80 - fill, 24, fill);
    ctx.strokeStyle = '#ffffff';
    ctx.lineWidth = 1;
    ctx.strokeRect(x + 0.5, top + 0.5, 23, 79);
    ctx.textAlign = 'center';
    ctx.textBaseline = 'top';
    ctx.font = 'bold 10px sans-serif';
    shadowed(ctx, m.label, x + 12, top + 83, m.color, 1);
    ctx.textBaseline = 'bottom';
    ctx.font = 'bold 11px sans-serif';
    shadowed(ctx, String(Math.round(value)), x + 12, top - 2, '#ffffff', 1);
  });
  ctx.textAlign = 'left';
  ctx.textBaseline = 'bottom';
  ctx.font = 'bold 12px sans-serif';
  shadowed(ctx, `GAIN ${(typeof o.nrgGain === 'number' ? o.nrgGain : 1).toFixed(2)}`, 15, top - 15, '#ff8800', 1);
  ctx.restore();
}
