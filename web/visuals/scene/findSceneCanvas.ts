/** The scene's canvas: the first canvas inside the scene container (null before the scene mounts). */
export function findSceneCanvas(doc: Document = document): HTMLCanvasElement | null {
  return doc.querySelector<HTMLCanvasElement>('[data-testid="scene-container"] canvas');
}
