// Identifiers and display names shared by the database, the video library and the track
// video choice. The ids must stay stable across runs: rows are found again by them.

/** 31-multiplier string hash over UTF-16 code units, wrapped to a signed 32-bit integer. */
export function stringHash(key: string): number {
  let h = 0;
  for (let i = 0; i < key.length; i++) h = (Math.imul(31, h) + key.charCodeAt(i)) | 0;
  return h;
}

function hashId(prefix: string, key: string): string {
  // Math.abs on a double keeps 2^31 for the most negative value, as wanted.
  return prefix + Math.abs(stringHash(key)).toString(36);
}

export function songIdFor(title: string, artist: string): string {
  return hashId('song_', `${title.trim().toLowerCase()}|${artist.trim().toLowerCase()}`);
}

export function videoIdForPath(path: string): string {
  return hashId('video_', path.trim().toLowerCase());
}

/** File name without its video extension and without a leading "NN - " number prefix. */
export function videoDisplayName(filename: string): string {
  return filename
    .replace(/\.(mp4|webm|mov)$/i, '')
    .replace(/^\d+\s*[-–]\s*/, '')
    .trim();
}

export function generateId(): string {
  return crypto.randomUUID();
}
