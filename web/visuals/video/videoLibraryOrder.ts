// Display order and folder filtering of the library as the panel shows it.
import { defaultVideoFile } from '../visualizerParams';

export interface OrderedVideo {
  folder: string;
  displayName: string;
  path: string;
}


const collator = new Intl.Collator();

/** Root videos first, then by folder name; inside a folder by display name (locale-aware). */
export function compareLibraryVideos(a: OrderedVideo, b: OrderedVideo): number {
  if (a.folder !== b.folder) {
    if (a.folder === '') return -1;
    if (b.folder === '') return 1;
    return collator.compare(a.folder, b.folder);
  }
  return collator.compare(a.displayName, b.displayName);
}

export function sortLibraryVideos<T extends OrderedVideo>(videos: readonly T[]): T[] {
  return [...videos].sort(compareLibraryVideos);
}

/** Distinct folder names plus the root's empty name, in code-unit order (root first). */
export function libraryFolders(videos: readonly OrderedVideo[]): string[] {
  const names = new Set<string>(['']);
  for (const v of videos) names.add(v.folder);
  return [...names].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
}

/** `null` keeps every video, the empty name only root videos, any other name that folder's. */
export function filterVideosByFolder<T extends OrderedVideo>(videos: readonly T[], folder: string | null): T[] {
  if (folder === null) return [...videos];
  return videos.filter((v) => v.folder === folder);
}

export function chooseInitialVideo<T extends OrderedVideo>(sorted: readonly T[]): T | undefined {
  return sorted.find((v) => v.path === defaultVideoFile) ?? sorted[0];
}
