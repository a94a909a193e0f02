// Sizes of the video and webcam planes, shared by the billboard and the webcam layer.

export interface PlaneSize {
  width: number;
  height: number;
}

/** The longer side is `base`, the other follows the aspect (width / height). */
export function fitSize(base: number, aspect: number, out: PlaneSize): PlaneSize {
  if (aspect >= 1) {
    out.width = base;
    out.height = base / aspect;
  } else {
    out.width = base * aspect;
    out.height = base;
  }
  return out;
}

/**
 * The picture size that covers the whole view of a camera `distance` away from the plane
 * (the picture's aspect kept; without one, the view's own size).
 */
export function coverSize(fovDegrees: number, viewAspect: number, distance: number, aspect: number | null, out: PlaneSize): PlaneSize {
  const v = 2 * Math.tan((fovDegrees * Math.PI) / 360) * distance;
  const u = v * viewAspect;
  if (!aspect || !(aspect > 0)) {
    out.width = u;
    out.height = v;
  } else if (u / v > aspect) {
    out.width = u;
    out.height = u / aspect;
  } else {
    out.width = v * aspect;
    out.height = v;
  }
  return out;
}

/** The pinned webcam's size and its corner offset in the camera's frame, 5 units in front. */
export function pinnedPlacement(fovDegrees: number, viewAspect: number, webcamScale: number, aspect: number) {
  const v = 2 * Math.tan((fovDegrees * Math.PI) / 360) * 5;
  const u = v * viewAspect;
  const base = 4 * webcamScale;
  const pw = 0.25 * (aspect >= 1 ? base : base * aspect);
  const ph = 0.25 * (aspect >= 1 ? base / aspect : base);
  return { pw, ph, x: u / 2 - pw / 2 - 0.3, y: v / 2 - ph / 2 - 0.3, z: -5 };
}

/** Silence fade of the webcam: a change of presence must hold 0.5 s before it counts. */
export interface Presence {
  smoothed: number;
  present: boolean;
  timer: number;
}

export function stepPresence(s: Presence, energy: number, dt: number): void {
  s.smoothed += (energy - s.smoothed) * 0.1;
  const present = s.smoothed >= 0.02;
  if (present === s.present) {
    s.timer = 0;
    return;
  }
  s.timer += dt;
  if (s.timer >= 0.5) {
    s.present = present;
    s.timer = 0;
  }
}
