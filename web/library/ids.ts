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

/** A random version-4 UUID. randomUUID exists only in secure contexts, so it is built by hand otherwise. */
export function generateId(): string {
  if (typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  const b = crypto.getRandomValues(new Uint8Array(16));
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const hex = [...b].map((x) => x.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}
