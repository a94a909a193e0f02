import { useCallback, useEffect, useState } from 'react';
import { getDatabase } from './getDatabase';
import type { AppSettingsRecord } from './records';
import type { WebDatabase } from './WebDatabase';

export interface AppSettingsAccess {
  settings: AppSettingsRecord | null;
  loading: boolean;
  error: unknown;
  update: (partial: Partial<AppSettingsRecord>) => Promise<AppSettingsRecord | null>;
}

/** The settings row "app": read once the database is open, written through `update`. */
export function useAppSettings(): AppSettingsAccess {
  const [db, setDb] = useState<WebDatabase | null>(null);
  const [settings, setSettings] = useState<AppSettingsRecord | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<unknown>(null);

  useEffect(() => {
    let live = true;
    getDatabase().then(
      (opened) => {
        if (live) setDb(opened);
      },
      (failure: unknown) => {
        if (live) setError(failure);
      },
    );
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => {
    if (!db || !db.isReady()) return;
    let live = true;
    setLoading(true);
    db.getAppSettings()
      .then(
        (row) => {
          if (live) setSettings(row);
        },
        (failure: unknown) => console.error('Failed to read app settings', failure),
      )
      .finally(() => {
        if (live) setLoading(false);
      });
    return () => {
      live = false;
    };
  }, [db]);

  const update = useCallback(
    async (partial: Partial<AppSettingsRecord>) => {
      if (!db) return null;
      const row = await db.updateAppSettings(partial);
      setSettings(row);
      return row;
    },
    [db],
  );

  return { settings, loading, error, update };
}
