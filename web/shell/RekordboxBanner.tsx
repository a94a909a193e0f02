import { useRekordboxBlocking } from '../control/decks/deckHooks';

/** The deck bridge's port-blocking warning, as a red bar across the top above everything. */
export function RekordboxBanner() {
  const text = useRekordboxBlocking();
  if (text === null) return null;
  return (
    <div role="alert" data-testid="rekordbox-banner" className="fixed inset-x-0 top-0 z-[9999] bg-red-600 px-4 py-2 text-center text-sm text-white">
      {text}
    </div>
  );
}
