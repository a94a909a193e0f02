import { libraryVideoAddress } from './libraryAddress';
import { parseVideoManifest, type LibraryEntry } from './videoLibraryEntries';
import { chooseInitialVideo, libraryFolders, sortLibraryVideos, type OrderedVideo } from './videoLibraryOrder';

export const BROWSER_VIDEO_ROOT = '/videos';
export const VIDEO_LIBRARY_RESOURCE_PATH = '_up_/video-library';

export interface LibraryVideoStore<V extends OrderedVideo> {
  syncVideosFromFilesystem(entries: LibraryEntry[]): Promise<unknown>;
  getVideos(): Promise<V[]>;
}

export interface VideoLibraryDeps<V extends OrderedVideo> {
  isNativeHost(): boolean;
  /** Absolute path of a resource-folder path, through the host's path service. */
  resolveResource(path: string): Promise<string>;
  /** Asset-protocol address of an absolute resource-folder path. */
  assetUrl(absolutePath: string): string;
  fetch(url: string): Promise<Response>;
  openStore(): Promise<LibraryVideoStore<V>>;
}

export interface VideoLibraryResult<V> {
  videoRoot: string;
  /** Present only when the library loaded; absent means keep the lists as they are. */
  loaded?: {
    libraryVideos: V[];
    libraryPaths: string[];
    videoFolders: string[];
    initialVideoUrl: string | null;
  };
}

async function libraryRoot<V extends OrderedVideo>(deps: VideoLibraryDeps<V>): Promise<string> {
  if (!deps.isNativeHost()) return BROWSER_VIDEO_ROOT;
  try {
    const absolute = await deps.resolveResource(VIDEO_LIBRARY_RESOURCE_PATH);
    return deps.assetUrl(absolute).replace(/\/+$/, '');
  } catch {
    // Without the path service the page may still be served with the library beside it.
    return BROWSER_VIDEO_ROOT;
  }
}

/**
 * Reads the manifest, brings the database's local videos in step with it and returns the
 * library in display order. Every failure is silent: the caller only ends its loading state.
 */
export async function loadVideoLibrary<V extends OrderedVideo>(deps: VideoLibraryDeps<V>): Promise<VideoLibraryResult<V>> {
  const videoRoot = await libraryRoot(deps);
  try {
    const response = await deps.fetch(`${videoRoot}/manifest.json`);
    if (!response.ok) throw new Error(`manifest answered ${response.status}`);
    const entries = parseVideoManifest(await response.json());
    const store = await deps.openStore();
    await store.syncVideosFromFilesystem(entries);
    const libraryVideos = sortLibraryVideos(await store.getVideos());
    const initial = chooseInitialVideo(libraryVideos);
    return {
      videoRoot,
      loaded: {
        libraryVideos,
        libraryPaths: libraryVideos.map((v) => v.path),
        videoFolders: libraryFolders(libraryVideos),
        initialVideoUrl: initial ? libraryVideoAddress(videoRoot, initial.path) : null,
      },
    };
  } catch {
    return { videoRoot };
  }
}
