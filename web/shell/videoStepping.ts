// Stepping through the video library with the arrow keys (and MIDI).

import { addressFileName, libraryPathOfAddress } from '../visuals/video/libraryAddress';

/** The library path of the current video, or "" when it cannot be told. */
export function currentLibraryPath(videoUrl: string | null, root: string): string {
  if (!videoUrl) return '';
  return libraryPathOfAddress(videoUrl, root) ?? addressFileName(videoUrl);
}

/** The path one step from the current one, wrapping around; null for an empty library. */
export function stepLibraryPath(
  paths: readonly string[],
  videoUrl: string | null,
  root: string,
  direction: 1 | -1,
): string | null {
  if (paths.length === 0) return null;
  const position = paths.indexOf(currentLibraryPath(videoUrl, root));
  const n = paths.length;
  const next = direction === 1 ? (position + 1) % n : (position - 1 + n) % n;
  return paths[next];
}

/** Name shown in the "Video: " notice: no extension, no leading track number at the very start. */
export function videoNoticeName(path: string): string {
  return path.replace(/\.(mp4|webm|mov)$/i, '').replace(/^\d+\s*[-–]\s*/, '');
}
