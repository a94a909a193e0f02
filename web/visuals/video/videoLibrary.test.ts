import { describe, expect, it } from 'vitest';
import { libraryEntryForPath, parseVideoManifest, type LibraryEntry } from './videoLibraryEntries';
import { filterVideosByFolder, libraryFolders, sortLibraryVideos } from './videoLibraryOrder';
import { loadVideoLibrary, type VideoLibraryDeps } from './loadVideoLibrary';
import { videoNameFromUrl } from './videoNameFromUrl';

interface Row extends LibraryEntry {
  displayName: string;
}

// Stands in for the database: keeps what the last sync stored, in storage order.
function memoryStore() {
  let rows: Row[] = [];
  return {
    syncs: 0,
    async syncVideosFromFilesystem(entries: LibraryEntry[]) {
      this.syncs++;
      rows = entries.map((e) => ({ ...e, displayName: e.filename.replace(/\.mp4$/i, '').replace(/^\d+\s*[-–]\s*/, '') }));
    },
    async getVideos() {
      return [...rows].reverse();
    },
  };
}

function deps(over: Partial<VideoLibraryDeps<Row>> & { manifest?: unknown; status?: number } = {}) {
  const store = memoryStore();
  const fetched: string[] = [];
  const d: VideoLibraryDeps<Row> = {
    isNativeHost: () => false,
    resolveResource: async (p) => `/opt/sivra/resources/${p}`,
    assetUrl: (p) => `asset://localhost/${encodeURIComponent(p)}`,
    fetch: async (url) => {
      fetched.push(url);
      const body = typeof over.manifest === 'string' ? over.manifest : JSON.stringify(over.manifest ?? []);
      return new Response(body, { status: over.status ?? 200 });
    },
    openStore: async () => store,
    ...over,
  };
  return { d, store, fetched };
}

describe('library entries', () => {
  it.each([
    ['a.mp4', { filename: 'a.mp4', folder: '', path: 'a.mp4' }],
    ['b/c.mp4', { filename: 'c.mp4', folder: 'b', path: 'b/c.mp4' }],
    ['b/d/e.mp4', { filename: 'e.mp4', folder: 'b', path: 'b/d/e.mp4' }],
    ['odd/', { filename: 'odd/', folder: 'odd', path: 'odd/' }],
  ])('%s', (path, entry) => {
    expect(libraryEntryForPath(path)).toEqual(entry);
  });

  it('refuses a manifest that is not an array of texts', () => {
    expect(() => parseVideoManifest({ videos: [] })).toThrow(/not a JSON array/);
    expect(() => parseVideoManifest(['a.mp4', 3])).toThrow(/entry 1/);
  });
});

describe('library order and folders', () => {
  const videos = [
    { folder: 'party', displayName: 'Zed', path: 'party/Zed.mp4' },
    { folder: '', displayName: 'beta', path: 'beta.mp4' },
    { folder: 'Ambient', displayName: 'x', path: 'Ambient/x.mp4' },
    { folder: 'party', displayName: 'alpha', path: 'party/01 - alpha.mp4' },
    { folder: '', displayName: 'Alpha', path: 'Alpha.mp4' },
  ];

  it('puts root videos first, then folders, each by display name, locale-aware', () => {
    expect(sortLibraryVideos(videos).map((v) => v.path)).toEqual([
      'Alpha.mp4',
      'beta.mp4',
      'Ambient/x.mp4',
      'party/01 - alpha.mp4',
      'party/Zed.mp4',
    ]);
  });

  it('lists folder names by code units with the root name first', () => {
    expect(libraryFolders(videos)).toEqual(['', 'Ambient', 'party']);
  });

  it.each([
    [null, 5],
    ['', 2],
    ['party', 2],
    ['missing', 0],
  ])('filter %j keeps %i videos', (folder, count) => {
    const kept = filterVideosByFolder(videos, folder);
    expect(kept).toHaveLength(count);
    if (folder !== null) expect(kept.every((v) => v.folder === folder)).toBe(true);
  });
});

describe('loadVideoLibrary', () => {
  it('syncs the manifest, sorts, lists folders and starts with the default clip', async () => {
    const { d, store, fetched } = deps({ manifest: ['b/d/e.mp4', 'a.mp4', 'tavrilume-girl.mp4', 'b/c.mp4'] });
    const result = await loadVideoLibrary(d);
    expect(fetched).toEqual(['/videos/manifest.json']);
    expect(store.syncs).toBe(1);
    expect(result.videoRoot).toBe('/videos');
    expect(result.loaded?.libraryPaths).toEqual(['a.mp4', 'tavrilume-girl.mp4', 'b/c.mp4', 'b/d/e.mp4']);
    expect(result.loaded?.videoFolders).toEqual(['', 'b']);
    expect(result.loaded?.initialVideoUrl).toBe('/videos/tavrilume-girl.mp4');
  });

  it('starts with the first video in display order when the default clip is absent', async () => {
    const { d } = deps({ manifest: ['z/late.mp4', '02 - second.mp4', 'first.mp4'] });
    const result = await loadVideoLibrary(d);
    expect(result.loaded?.initialVideoUrl).toBe('/videos/first.mp4');
  });

  it('inside the application reads from the resource folder through the asset protocol', async () => {
    const { d, fetched } = deps({ isNativeHost: () => true, manifest: ['a.mp4'] });
    const result = await loadVideoLibrary(d);
    const root = `asset://localhost/${encodeURIComponent('/opt/sivra/resources/_up_/video-library')}`;
    expect(result.videoRoot).toBe(root);
    expect(fetched).toEqual([`${root}/manifest.json`]);
    expect(result.loaded?.initialVideoUrl).toBe(`${root}/a.mp4`);
  });

  it('keeps "/videos" when the path service fails', async () => {
    const { d } = deps({
      isNativeHost: () => true,
      resolveResource: async () => {
        throw new Error('no such directory');
      },
    });
    expect((await loadVideoLibrary(d)).videoRoot).toBe('/videos');
  });

  it('an empty manifest loads an empty library and chooses no video', async () => {
    const { d } = deps({ manifest: [] });
    const result = await loadVideoLibrary(d);
    expect(result.loaded).toEqual({ libraryVideos: [], libraryPaths: [], videoFolders: [''], initialVideoUrl: null });
  });

  it.each([
    ['a missing manifest', { status: 404 }],
    ['a manifest that is not JSON', { manifest: '<html>' }],
    ['a manifest of the wrong shape', { manifest: { a: 1 } }],
    [
      'an unavailable database',
      {
        manifest: ['a.mp4'],
        openStore: async () => {
          throw new Error('No supported database backend available');
        },
      },
    ],
  ])('%s ends the load silently with the lists unchanged', async (_name, over) => {
    const { d, store } = deps(over as never);
    const result = await loadVideoLibrary(d);
    expect(result).toEqual({ videoRoot: '/videos' });
    expect(store.syncs).toBe(0);
  });
});

describe('videoNameFromUrl', () => {
  it.each([
    ['/videos/tavrilume-girl.mp4', 'tavrilume-girl'],
    ['/videos/party/01 - Neon Sweep.MP4', 'Neon Sweep'],
    ['/videos/02 – Strobe Bars.webm', 'Strobe Bars'],
    ['/videos/2024.mov', '2024'],
    ['/videos/7-up .mp4', 'up '],
    ['/videos/folder/', '/videos/folder/'],
    ['clip.mkv', 'clip.mkv'],
  ])('%s → %j', (address, name) => {
    expect(videoNameFromUrl(address)).toBe(name);
  });
});
