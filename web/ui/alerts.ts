// Modal messages of the page. The web view's own modal dialogs stop the page's frame loop,
// its workers' hand-offs and its sockets until it is dismissed (the picture, the NDI feed and
// the lighting reporter freeze), so messages are queued here and shown by the in-page
// `AlertDialog`, one at a time. Any code may raise one, React or not.

/** More waiting messages than this are dropped: a failure repeating in a loop must not pile up. */
export const MAX_WAITING_ALERTS = 8;

let waiting: readonly string[] = [];
const listeners = new Set<() => void>();

function publish(next: readonly string[]): void {
  waiting = next;
  for (const listener of [...listeners]) listener();
}

/**
 * Shows `text` in the modal dialog once the messages before it are dismissed. A text that is
 * already shown or waiting is not queued again.
 */
export function showAlert(text: string): void {
  const message = String(text);
  if (waiting.includes(message) || waiting.length >= MAX_WAITING_ALERTS) return;
  publish([...waiting, message]);
}

/** The message on screen, or null when the dialog is closed. */
export function shownAlert(): string | null {
  return waiting[0] ?? null;
}

/** Every message not yet dismissed, the shown one first. */
export function waitingAlerts(): readonly string[] {
  return waiting;
}

/** Closes the shown message; the next waiting one, if any, takes its place. */
export function dismissAlert(): void {
  if (waiting.length > 0) publish(waiting.slice(1));
}

/** Calls `listener` whenever the shown message changes; returns the function that stops it. */
export function subscribeAlerts(listener: () => void): () => void {
  listeners.add(listener);
  return () => void listeners.delete(listener);
}
