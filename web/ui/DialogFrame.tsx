import type { ReactNode } from 'react';

export interface DialogFrameProps {
  maxWidth: string;
  children: ReactNode;
  role?: 'dialog' | 'alertdialog';
  /** Stacking and shade of the backdrop. */
  backdropClassName?: string;
  describedBy?: string;
  testId?: string;
}

/** Backdrop and box shared by the dialogs; clicking the backdrop does nothing. */
export function DialogFrame({
  maxWidth,
  children,
  role = 'dialog',
  backdropClassName = 'z-[100] bg-black/80',
  describedBy,
  testId,
}: DialogFrameProps) {
  return (
    <div
      className={`fixed inset-0 flex items-center justify-center ${backdropClassName}`}
      role={role}
      aria-modal="true"
      aria-describedby={describedBy}
      data-testid={testId}
    >
      <div className="mx-4 w-full rounded-lg border border-red-600 bg-gray-900 p-6 text-white" style={{ maxWidth }}>
        {children}
      </div>
    </div>
  );
}
