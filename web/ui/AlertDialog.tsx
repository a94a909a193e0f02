import { useEffect, useRef, useSyncExternalStore } from 'react';
import { DialogFrame } from './DialogFrame';
import { dismissAlert, shownAlert, subscribeAlerts } from './alerts';

const TEXT_ID = 'sivra-alert-text';

/**
 * The page's modal message with its OK button (see alerts.ts). While it is open it owns the
 * keyboard: Enter and Escape close it, Tab stays on OK, and no other key reaches the shortcuts
 * or the control under it; the backdrop takes the pointer. Mounted once, in the App.
 */
export function AlertDialog() {
  const text = useSyncExternalStore(subscribeAlerts, shownAlert, shownAlert);
  const open = text !== null;
  const ok = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (!open) return;
    const before = document.activeElement;
    ok.current?.focus();
    const onKeyDown = (event: KeyboardEvent) => {
      // Registered on the window's capture phase, so this runs before any other listener.
      event.stopImmediatePropagation();
      if (event.key === 'Enter' || event.key === 'Escape') {
        event.preventDefault();
        // A held key must not sweep through the queued messages unread.
        if (!event.repeat) dismissAlert();
      } else if (event.key === 'Tab') {
        event.preventDefault();
        ok.current?.focus();
      } else if (event.key !== ' ' || event.target !== ok.current) {
        event.preventDefault();
      }
    };
    window.addEventListener('keydown', onKeyDown, true);
    return () => {
      window.removeEventListener('keydown', onKeyDown, true);
      if (before instanceof HTMLElement && before.isConnected) before.focus();
    };
  }, [open]);

  // A new message in the same open dialog gets the focus again.
  useEffect(() => {
    if (open) ok.current?.focus();
  }, [open, text]);

  if (!open) return null;
  return (
    <DialogFrame
      maxWidth="28rem"
      role="alertdialog"
      backdropClassName="z-[10050] bg-black/40"
      describedBy={TEXT_ID}
      testId="alert-dialog"
    >
      <p id={TEXT_ID} className="mb-6 text-sm whitespace-pre-wrap break-words">
        {text}
      </p>
      <div className="flex justify-end">
        <button
          ref={ok}
          type="button"
          onClick={dismissAlert}
          className="min-w-24 rounded bg-red-600 px-4 py-2 hover:bg-red-500"
        >
          OK
        </button>
      </div>
    </DialogFrame>
  );
}
