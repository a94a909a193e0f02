import { useCallback, useEffect, useRef, useState } from 'react';

export const NOTICE_MS = 2000;

/** One notice at a time: a new text replaces the shown one and gets its own 2 seconds. */
export function useNotice(): { notice: string | null; notify: (text: string) => void } {
  const [notice, setNotice] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const notify = useCallback((text: string) => {
    if (timer.current) clearTimeout(timer.current);
    setNotice(text);
    timer.current = setTimeout(() => {
      timer.current = null;
      setNotice(null);
    }, NOTICE_MS);
  }, []);

  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
      timer.current = null;
    },
    [],
  );

  return { notice, notify };
}
