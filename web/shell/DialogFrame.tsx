import type { ReactNode } from 'react';

/** Backdrop and box shared by the dialogs; clicking the backdrop does nothing. */
export function DialogFrame({ maxWidth, children }: { maxWidth: string; children: ReactNode }) {
  return (
    <div className="fixed inset-0 z-[100] flex items-center justify-center bg-black/80" role="dialog" aria-modal="true">
      <div className="mx-4 w-full rounded-lg border border-red-600 bg-gray-900 p-6 text-white" style={{ maxWidth }}>
        {children}
      </div>
    </div>
  );
}
