import { Matrix4, Vector4 } from 'three';
import { describe, expect, it } from 'vitest';
import { yuvToRgbMatrix } from './yuvToRgb';

// Encodes gamma-encoded RGB (0..1) to 8-bit YUV codes with the textbook formulas, so the
// matrix is checked against an independent forward transform rather than against itself.
function encode(rgb: [number, number, number], kr: number, kb: number, full: boolean): [number, number, number] {
  const [r, g, b] = rgb;
  const y = kr * r + (1 - kr - kb) * g + kb * b;
  const pb = (b - y) / (2 * (1 - kb));
  const pr = (r - y) / (2 * (1 - kr));
  if (full) return [y * 255, pb * 255 + 128, pr * 255 + 128];
  return [16 + 219 * y, 128 + 224 * pb, 128 + 224 * pr];
}

const cases = [
  { matrix: 'bt709', fullRange: false, kr: 0.2126, kb: 0.0722, height: 720 },
  { matrix: 'bt709', fullRange: true, kr: 0.2126, kb: 0.0722, height: 720 },
  { matrix: 'smpte170m', fullRange: false, kr: 0.299, kb: 0.114, height: 720 },
  { matrix: 'bt470bg', fullRange: true, kr: 0.299, kb: 0.114, height: 480 },
  // Untagged: BT.709 for HD, BT.601 below, limited range either way.
  { matrix: null, fullRange: null, kr: 0.2126, kb: 0.0722, height: 1080 },
  { matrix: null, fullRange: null, kr: 0.299, kb: 0.114, height: 480 },
] as const;

const colours: [number, number, number][] = [
  [1, 0, 0],
  [0, 1, 0],
  [0, 0, 1],
  [1, 1, 1],
  [0, 0, 0],
  [0.75, 0.75, 0],
  [0.2, 0.5, 0.8],
];

describe('yuvToRgbMatrix', () => {
  it.each(cases)('inverts the $matrix encoding (full range $fullRange, $height rows)', (c) => {
    const m = yuvToRgbMatrix({ matrix: c.matrix, fullRange: c.fullRange }, c.height, new Matrix4());
    for (const rgb of colours) {
      const [y, u, v] = encode(rgb, c.kr, c.kb, c.fullRange === true);
      const out = new Vector4(y / 255, u / 255, v / 255, 1).applyMatrix4(m);
      [out.x, out.y, out.z].forEach((x, i) => expect(x).toBeCloseTo(rgb[i], 5));
    }
  });
});
