// Writes the page owes its store: saves still waiting out their debounce, and writes under
// way. When the window closes (or the page goes away in a browser) they are finished first;
// the web view runs no React clean-up at that moment, so nothing else would.

type Flush = () => Promise<unknown> | void;

const flushes = new Set<Flush>();

/** Registers what finishing one owner's writes takes; returns the function that unregisters it. */
export function registerPendingWrites(flush: Flush): () => void {
  flushes.add(flush);
  return () => void flushes.delete(flush);
}

/** Starts every owed write at once and resolves when all have ended, failed ones included. */
export async function flushPendingWrites(): Promise<void> {
  await Promise.allSettled([...flushes].map(async (flush) => flush()));
}
