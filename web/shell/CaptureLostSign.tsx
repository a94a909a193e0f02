// The standing sign of a native capture that is lost and reconnecting. The notice says so for
// two seconds; an outage lasts as long as the sound server is away, and the meters alone would
// only look like silence. Both signs are still (no animation): anything that moves over the
// live picture is composited again on every frame in software.

export const CAPTURE_LOST_READOUT = 'Capture lost: reconnecting…';
export const CAPTURE_LOST_CORNER = 'Audio capture lost: reconnecting…';

/** A line among the Audio section's readouts. */
export function CaptureLostReadout() {
  return (
    <div
      data-testid="capture-lost-sign"
      aria-live="polite"
      className="my-1 flex items-center gap-2 rounded border border-amber-500 px-2 py-1 text-xs font-bold text-amber-400"
    >
      <span className="inline-block h-2 w-2 shrink-0 rounded-full bg-amber-400" />
      {CAPTURE_LOST_READOUT}
    </div>
  );
}

/**
 * The same word while the panel is away (hidden or collapsed): the lower left corner is free of
 * the logo and the track title (lower right), the notices (bottom centre) and the port warning
 * (top).
 */
export function CaptureLostCorner() {
  return (
    <div
      data-testid="capture-lost-corner"
      aria-live="polite"
      className="pointer-events-none fixed bottom-6 left-6 z-30 flex max-w-[40vw] items-center gap-2 rounded border border-amber-500 bg-black/80 px-3 py-1.5 text-xs font-bold text-amber-400"
    >
      <span className="inline-block h-2 w-2 shrink-0 rounded-full bg-amber-400" />
      {CAPTURE_LOST_CORNER}
    </div>
  );
}
