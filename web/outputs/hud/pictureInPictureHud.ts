// The HUD of an ordinary browser: the scene and the overlay drawn into a hidden canvas whose
// stream plays in a hidden video shown picture-in-picture.
import { drawPipOverlay } from './drawPipOverlay';
import type { HudOverlay } from './hudOverlay';
import { findSceneCanvas } from '../../visuals/scene/findSceneCanvas';
import { canvasAspect, HUD_PIP_HEIGHT, widthFor } from './hudSizing';

export type PipResult = 'opened' | 'closed' | 'unsupported' | 'no-canvas' | 'failed';

export interface PictureInPictureHudOptions {
  overlay(): HudOverlay;
  onClosed(): void;
}

const OFF_SCREEN = 'position:fixed;left:-10000px;top:0;pointer-events:none;';

export class PictureInPictureHud {
  private canvas: HTMLCanvasElement | null = null;
  private video: HTMLVideoElement | null = null;
  private frame = 0;
  private drawing = false;

  constructor(private readonly options: PictureInPictureHudOptions) {}

  private get showing(): boolean {
    return this.video !== null && document.pictureInPictureElement === this.video;
  }

  async toggle(): Promise<PipResult> {
    if (!document.pictureInPictureEnabled || typeof HTMLVideoElement.prototype.requestPictureInPicture !== 'function')
      return 'unsupported';
    if (this.showing) {
      await document.exitPictureInPicture().catch(() => {});
      this.stopDrawing();
      return 'closed';
    }
    const scene = findSceneCanvas();
    if (!scene) return 'no-canvas';
    const width = widthFor(HUD_PIP_HEIGHT, canvasAspect(scene));
    const canvas = (this.canvas ??= this.makeCanvas(width));
    const video = (this.video ??= this.makeVideo(width));
    this.startDrawing();
    try {
      video.srcObject = canvas.captureStream(30);
      await video.play();
      await video.requestPictureInPicture();
      return 'opened';
    } catch (error) {
      this.stopDrawing();
      const name = (error as { name?: string } | null)?.name;
      return name === 'NotSupportedError' || name === 'NotAllowedError' ? 'unsupported' : 'failed';
    }
  }

  dispose(): void {
    this.stopDrawing();
  }

  private makeCanvas(width: number): HTMLCanvasElement {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = HUD_PIP_HEIGHT;
    canvas.style.cssText = OFF_SCREEN;
    document.body.appendChild(canvas);
    return canvas;
  }

  private makeVideo(width: number): HTMLVideoElement {
    const video = document.createElement('video');
    video.muted = true;
    video.autoplay = true;
    video.playsInline = true;
    video.width = width;
    video.height = HUD_PIP_HEIGHT;
    video.style.cssText = OFF_SCREEN;
    video.addEventListener('leavepictureinpicture', () => {
      this.stopDrawing();
      this.options.onClosed();
    });
    document.body.appendChild(video);
    return video;
  }

  private startDrawing(): void {
    if (this.drawing) return;
    this.drawing = true;
    const draw = () => {
      if (!this.drawing || !this.canvas) return;
      const scene = findSceneCanvas();
      if (scene) {
        const width = widthFor(HUD_PIP_HEIGHT, canvasAspect(scene));
        if (this.canvas.width !== width) this.canvas.width = width;
        if (this.canvas.height !== HUD_PIP_HEIGHT) this.canvas.height = HUD_PIP_HEIGHT;
        const ctx = this.canvas.getContext('2d');
        if (ctx) {
          ctx.drawImage(scene, 0, 0, this.canvas.width, this.canvas.height);
          drawPipOverlay(ctx, this.canvas.width, this.canvas.height, this.options.overlay());
        }
      }
      this.frame = requestAnimationFrame(draw);
    };
    this.frame = requestAnimationFrame(draw);
  }

  private stopDrawing(): void {
    this.drawing = false;
    cancelAnimationFrame(this.frame);
  }
}
