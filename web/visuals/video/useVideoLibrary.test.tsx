// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { flush, renderHook, until } from '../../testing/renderHook';

// The hook against the real database (on an in-memory IndexedDB) and a stubbed server.
async function freshHook() {
  globalThis.indexedDB = new IDBFactory();
  globalThis.IDBKeyRange = IDBKeyRange;
  vi.resetModules();
  return import('./useVideoLibrary');
}

function serveManifest(body: string | null) {
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string) =>
      url === '/videos/manifest.json' && body !== null ? new Response(body) : new Response('missing', { status: 404 }),
    ),
  );
}

describe('useVideoLibrary', () => {
  beforeEach(() => {
    delete window.__SIVRA_HOST__;
  });
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it('loads the manifest through the database and picks the default clip', async () => {
    serveManifest(JSON.stringify(['party/b.mp4', '01 - Zed.mp4', 'tavrilume-girl.mp4', 'party/deep/c.mp4', 'Alpha.mp4']));
    const { useVideoLibrary } = await freshHook();
    const chosen = vi.fn();
    const hook = await renderHook(() => useVideoLibrary(chosen));
    expect(hook.current.libraryLoading).toBe(true);
    await until(() => !hook.current.libraryLoading);
    expect(hook.current.libraryLoading).toBe(false);
    expect(hook.current.libraryPaths).toEqual([
      'Alpha.mp4',
      'tavrilume-girl.mp4',
      '01 - Zed.mp4',
      'party/b.mp4',
      'party/deep/c.mp4',
    ]);
    expect(hook.current.libraryVideos[2].displayName).toBe('Zed');
    expect(hook.current.videoFolders).toEqual(['', 'party']);
    expect(chosen).toHaveBeenLastCalledWith('/videos/tavrilume-girl.mp4');

    hook.current.setSelectedFolder('party');
    await flush();
    expect(hook.current.visibleVideos.map((v) => v.filename)).toEqual(['b.mp4', 'c.mp4']);
    hook.current.setSelectedFolder('');
    await flush();
    expect(hook.current.visibleVideos).toHaveLength(3);
    await hook.unmount();
  });

  it('a missing manifest leaves the library empty and ends loading', async () => {
    serveManifest(null);
    const { useVideoLibrary } = await freshHook();
    const chosen = vi.fn();
    const hook = await renderHook(() => useVideoLibrary(chosen));
    await until(() => !hook.current.libraryLoading);
    expect(hook.current.libraryLoading).toBe(false);
    expect(hook.current.libraryVideos).toEqual([]);
    expect(hook.current.videoFolders).toEqual([]);
    expect(chosen).not.toHaveBeenCalled();
    await hook.unmount();
  });
});
