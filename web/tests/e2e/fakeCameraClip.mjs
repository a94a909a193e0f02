// A small Y4M clip for Chromium's fake camera (--use-file-for-fake-video-capture): the left
// half red, the right half blue, so a test can tell the camera's picture and its mirroring
// from anything else on the screen. Written by this script at test time, never committed.
import { writeFileSync } from 'node:fs';

const RED = [81, 90, 240]; // Y, Cb, Cr (BT.601, video range)
const BLUE = [41, 240, 110];

export function writeFakeCameraClip(path, { width = 160, height = 90, frames = 10 } = {}) {
  const cw = width / 2;
  const ch = height / 2;
  const frame = Buffer.alloc(width * height + 2 * cw * ch);
  for (let y = 0; y < height; y++) for (let x = 0; x < width; x++) frame[y * width + x] = (x < width / 2 ? RED : BLUE)[0];
  for (let y = 0; y < ch; y++) {
    for (let x = 0; x < cw; x++) {
      const c = x < cw / 2 ? RED : BLUE;
      frame[width * height + y * cw + x] = c[1];
      frame[width * height + cw * ch + y * cw + x] = c[2];
    }
  }
  const parts = [Buffer.from(`YUV4MPEG2 W${width} H${height} F30:1 Ip A1:1 C420jpeg\n`)];
  for (let f = 0; f < frames; f++) parts.push(Buffer.from('FRAME\n'), frame);
  writeFileSync(path, Buffer.concat(parts));
  return path;
}
