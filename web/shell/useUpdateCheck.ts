import { useCallback, useEffect, useState } from 'react';
import { appVersion, isNativeHost, openExternal } from '../host/host';
import { isNewerVersion } from './isNewerVersion';
import { UPDATE_HOST, UPDATE_PATH } from './siteLinks';

export interface UpdateInfo {
  version: string;
  releaseNotes: string;
  downloadUrl: string;
}

export interface UpdateCheck {
  currentVersion: string;
  updateAvailable: UpdateInfo | null;
  checkForUpdates: () => Promise<UpdateInfo | null>;
  openDownload: () => void;
  dismissUpdate: () => void;
}

/** Only secure web addresses are handed to the system opener. */
export function isHttpsAddress(text: unknown): text is string {
  if (typeof text !== 'string') return false;
  try {
    return new URL(text).protocol === 'https:';
  } catch {
    return false;
  }
}

export function useUpdateCheck(updateHost: string = UPDATE_HOST): UpdateCheck {
  const [currentVersion, setCurrentVersion] = useState('');
  const [updateAvailable, setUpdateAvailable] = useState<UpdateInfo | null>(null);

  useEffect(() => {
    if (!isNativeHost()) return;
    let live = true;
    appVersion().then(
      (v) => {
        if (live && typeof v === 'string') setCurrentVersion(v);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  // Every failure (offline, no answer, bad document) is silent and leaves the dialog closed.
  const checkForUpdates = useCallback(async (): Promise<UpdateInfo | null> => {
    if (!isNativeHost() || updateHost === '') return null;
    try {
      const current = await appVersion();
      setCurrentVersion(current);
      const response = await fetch(`${updateHost}${UPDATE_PATH}`, { method: 'GET' });
      if (!response.ok) return null;
      const body = (await response.json()) as Partial<UpdateInfo>;
      if (typeof body.version !== 'string') return null;
      if (body.version === current || !isNewerVersion(body.version, current)) return null;
      const info: UpdateInfo = {
        version: body.version,
        releaseNotes: typeof body.releaseNotes === 'string' ? body.releaseNotes : '',
        downloadUrl: typeof body.downloadUrl === 'string' ? body.downloadUrl : '',
      };
      setUpdateAvailable(info);
      return info;
    } catch {
      return null;
    }
  }, [updateHost]);

  const openDownload = useCallback(() => {
    if (!updateAvailable || !isHttpsAddress(updateAvailable.downloadUrl)) return;
    openExternal(updateAvailable.downloadUrl).catch(() => {});
  }, [updateAvailable]);

  const dismissUpdate = useCallback(() => setUpdateAvailable(null), []);

  return { currentVersion, updateAvailable, checkForUpdates, openDownload, dismissUpdate };
}
