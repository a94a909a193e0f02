// The name shown for a video address in notices and overlays: the last path segment
// without its video extension and without a leading track number such as "01 - ".

import { addressFileName } from './libraryAddress';

const EXTENSION = /\.(mp4|webm|mov)$/i;
const LEADING_NUMBER = /^\d+\s*[-–]\s*/;

export function videoNameFromUrl(address: string): string {
  const tail = addressFileName(address);
  const name = tail === '' ? address : tail;
  return name.replace(EXTENSION, '').replace(LEADING_NUMBER, '');
}
