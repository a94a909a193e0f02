// Screenshot comparison for application tests: share of sampled pixels that differ clearly.
import { execFileSync } from 'node:child_process';

/** Raw RGB pixels of an image file. */
export function readPicture(path) {
  const out = execFileSync('convert', [path, '-depth', '8', 'ppm:-'], { maxBuffer: 64 * 1024 * 1024 });
  const header = out.subarray(0, 64).toString('latin1').split(/\s+/);
  const [, width, height] = header.map(Number);
  const headerLength = out.indexOf(0x0a, out.indexOf(0x0a, out.indexOf(0x0a) + 1) + 1) + 1;
  return { width, height, pixels: out.subarray(headerLength) };
}

/** Share (0..1) of sampled pixels whose colour moved by more than `threshold`, within a region. */
export function pictureDifference(pathA, pathB, { left = 0, top = 0, right = Infinity, bottom = Infinity, threshold = 30 } = {}) {
  const a = readPicture(pathA);
  const b = readPicture(pathB);
  let changed = 0;
  let total = 0;
  for (let y = top; y < Math.min(bottom, a.height, b.height); y += 7) {
    for (let x = left; x < Math.min(right, a.width, b.width); x += 7) {
      const i = 3 * (y * a.width + x);
      const d = Math.abs(a.pixels[i] - b.pixels[i]) + Math.abs(a.pixels[i + 1] - b.pixels[i + 1]) + Math.abs(a.pixels[i + 2] - b.pixels[i + 2]);
      if (d > threshold) changed++;
      total++;
    }
  }
  return total === 0 ? 0 : changed / total;
}

/** Mean channel value (0..255) of sampled pixels within a region. */
export function pictureBrightness(path, { left = 0, top = 0, right = Infinity, bottom = Infinity } = {}) {
  const a = readPicture(path);
  let sum = 0;
  let count = 0;
  for (let y = top; y < Math.min(bottom, a.height); y += 7) {
    for (let x = left; x < Math.min(right, a.width); x += 7) {
      const i = 3 * (y * a.width + x);
      sum += a.pixels[i] + a.pixels[i + 1] + a.pixels[i + 2];
      count += 3;
    }
  }
  return count === 0 ? 0 : sum / count;
}
