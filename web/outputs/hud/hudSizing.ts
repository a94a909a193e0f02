// Sizes of the HUD window and of the pictures sent to it, from the scene canvas's aspect.

export const HUD_WINDOW_HEIGHT = 400;
export const HUD_FRAME_HEIGHT = 240;
export const HUD_PIP_HEIGHT = 360;

export function widthFor(height: number, aspect: number): number {
  return Math.round(height * aspect);
}

export function canvasAspect(canvas: { width: number; height: number }): number {
  return canvas.height > 0 ? canvas.width / canvas.height : 16 / 9;
}

export function hudWindowSize(canvas: { width: number; height: number }): { width: number; height: number } {
  return { width: widthFor(HUD_WINDOW_HEIGHT, canvasAspect(canvas)), height: HUD_WINDOW_HEIGHT };
}
