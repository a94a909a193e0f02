import { useRekordboxBlocking } from '../control/decks/deckHooks';

/**
 * The deck bridge's port-blocking warning, as a red bar along the top above everything. It
 * starts at `left` (clear of the control panel and its collapse tab) and shows at most three
 * lines: the text comes from outside and must not cover the controls that are needed to act.
 */
export function RekordboxBanner({ left = '0rem' }: { left?: string }) {
  const text = useRekordboxBlocking();
  if (text === null) return null;
  return (
    <div role="alert" data-testid="rekordbox-banner" style={{ left }}
      className="fixed right-0 top-0 z-[9999] bg-red-600 px-4 py-2 text-center text-sm text-white">
      <div className="line-clamp-3" style={{ overflowWrap: 'anywhere' }}>{text}</div>
    </div>
  );
}
