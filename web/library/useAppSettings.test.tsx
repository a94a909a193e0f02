// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { flush, renderHook, until } from '../testing/renderHook';

async function freshHook() {
  vi.resetModules();
  const { useAppSettings } = await import('./useAppSettings');
  return renderHook(() => useAppSettings());
}

afterEach(() => {
  globalThis.indexedDB = new IDBFactory();
});

describe('useAppSettings', () => {
  it('reads the row once the database is open and writes updates through', async () => {
    globalThis.indexedDB = new IDBFactory();
    globalThis.IDBKeyRange = IDBKeyRange;
    const hook = await freshHook();
    expect(hook.current.settings).toBeNull();
    await expect(hook.current.update({ showUI: false })).resolves.toBeNull();
    await until(() => hook.current.settings !== null, 'the settings row');
    expect(hook.current.loading).toBe(false);
    expect(hook.current.settings).toMatchObject({ id: 'app', showUI: true, visualizerParams: {} });
    let stored: unknown;
    await act(async () => {
      stored = await hook.current.update({ visualizerParams: { bounce: true } });
    });
    expect(stored).toMatchObject({ visualizerParams: { bounce: true } });
    expect(hook.current.settings?.visualizerParams).toEqual({ bounce: true });
    await hook.unmount();
  });

  it('without IndexedDB keeps loading with no row and reports the error', async () => {
    // @ts-expect-error simulating a page without IndexedDB
    delete globalThis.indexedDB;
    const hook = await freshHook();
    await flush();
    expect(hook.current.settings).toBeNull();
    expect(hook.current.loading).toBe(true);
    expect(String(hook.current.error)).toContain('No supported database backend available');
    await hook.unmount();
  });
});
