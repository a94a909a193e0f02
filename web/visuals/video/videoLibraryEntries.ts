// How one manifest line becomes a library entry. The manifest lists paths relative to the
// library folder with "/" separators; only the first segment counts as the folder.

import type { VideoEntry } from '../../library/records';

export type LibraryEntry = VideoEntry;

export function libraryEntryForPath(path: string): LibraryEntry {
  const last = path.lastIndexOf('/');
  const afterLast = last < 0 ? path : path.slice(last + 1);
  const filename = afterLast === '' ? path : afterLast;
  const first = path.indexOf('/');
  const folder = first < 0 ? '' : path.slice(0, first);
  return { filename, folder, path };
}

/** Reads the manifest body (a JSON array of relative paths); throws on anything else. */
export function parseVideoManifest(body: unknown): LibraryEntry[] {
  if (!Array.isArray(body)) throw new Error('video manifest is not a JSON array');
  return body.map((item, i) => {
    if (typeof item !== 'string') throw new Error(`video manifest entry ${i} is not a text`);
    return libraryEntryForPath(item);
  });
}
