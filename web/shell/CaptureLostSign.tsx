// The standing sign of a native capture that is lost and reconnecting. The notice says so for
// two seconds; an outage lasts as long as the sound server is away, and the meters alone would
// only look like silence. Both signs are still (no animation): anything that moves over the
// live picture is composited again on every frame in software.

export const CAPTURE_LOST_READOUT = 'Capture lost: reconnecting…';
export const CAPTURE_LOST_CORNER = 'Audio capture lost: reconnecting…';

const SIGN = 'flex items-center gap-2 rounded border border-amber-500 text-xs font-bold text-amber-400';

function Sign({ testId, className, text }: { testId: string; className: string; text: string }) {
  return (
    <div data-testid={testId} aria-live="polite" className={`${SIGN} ${className}`}>
      <span className="inline-block h-2 w-2 shrink-0 rounded-full bg-amber-400" />
      {text}
    </div>
  );
}

/** A line among the Audio section's readouts. */
export function CaptureLostReadout() {
  return <Sign testId="capture-lost-sign" className="my-1 px-2 py-1" text={CAPTURE_LOST_READOUT} />;
}

/**
 * The same word while the panel is away (hidden or collapsed): the lower left corner is free of
 * the logo and the track title (lower right), the notices (bottom centre) and the port warning
 * (top).
 */
export function CaptureLostCorner() {
  return (
    <Sign
      testId="capture-lost-corner"
      className="pointer-events-none fixed bottom-6 left-6 z-30 max-w-[40vw] bg-black/80 px-3 py-1.5"
      text={CAPTURE_LOST_CORNER}
    />
  );
}
