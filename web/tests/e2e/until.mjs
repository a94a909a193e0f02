// Waiting on a condition from the test's own (Node) side, with a generous upper bound: a busy
// machine makes things slow, never wrong, so a passing run never waits this long.
export const PATIENCE_MS = 30_000;

/** Resolves to `check()`'s first truthy value; throws once `timeoutMs` has passed without one. */
export async function until(check, what, { timeoutMs = PATIENCE_MS, everyMs = 50 } = {}) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, everyMs));
  }
}

/** Runs `step` until `done(result)` holds or `timeoutMs` has passed; the last result, for the
 * test to assert on. */
export async function repeatUntil(step, done, { timeoutMs = PATIENCE_MS } = {}) {
  const end = Date.now() + timeoutMs;
  let last = await step();
  while (!done(last) && Date.now() < end) last = await step();
  return last;
}
