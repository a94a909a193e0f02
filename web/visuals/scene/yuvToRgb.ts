import type { Matrix4 } from 'three';
import type { PlaneColourSpace } from '../video/videoPlanes';

// The matrix that turns 8-bit YUV samples (as the GPU reads them, 0..1) into gamma-encoded
// RGB, for the colour space a frame reports.

interface LumaWeights {
  kr: number;
  kb: number;
}

const BT709: LumaWeights = { kr: 0.2126, kb: 0.0722 };
const BT601: LumaWeights = { kr: 0.299, kb: 0.114 };
const BT2020: LumaWeights = { kr: 0.2627, kb: 0.0593 };

/**
 * Luma weights for a frame's matrix. A frame that does not name one is BT.709 from 720 rows
 * up and BT.601 below, which is what encoders assume for untagged streams.
 */
export function lumaWeights(matrix: string | null, height: number): LumaWeights {
  switch (matrix) {
    case 'bt709':
      return BT709;
    case 'bt470bg':
    case 'smpte170m':
      return BT601;
    case 'bt2020-ncl':
      return BT2020;
    default:
      return height >= 720 ? BT709 : BT601;
  }
}

/**
 * Writes into `out` the matrix M with rgb = (M * vec4(y, u, v, 1)).rgb. Limited range maps
 * luma 16..235 and chroma 16..240 onto the full scale; full range uses all 256 codes.
 * Untagged range is limited, as decoders output it.
 */
export function yuvToRgbMatrix(colourSpace: PlaneColourSpace, height: number, out: Matrix4): Matrix4 {
  const { kr, kb } = lumaWeights(colourSpace.matrix, height);
  const kg = 1 - kr - kb;
  const full = colourSpace.fullRange === true;
  // y' = ys * y + yo, c' = cs * c + co, with the sample read as code / 255.
  const ys = full ? 1 : 255 / 219;
  const yo = full ? 0 : -16 / 219;
  const cs = full ? 1 : 255 / 224;
  const co = full ? -128 / 255 : -128 / 224;

  const rv = 2 * (1 - kr);
  const gu = (-2 * kb * (1 - kb)) / kg;
  const gv = (-2 * kr * (1 - kr)) / kg;
  const bu = 2 * (1 - kb);
  // Row-major: each row is the weights of y, u, v and the constant.
  return out.set(
    ys, 0, rv * cs, yo + rv * co,
    ys, gu * cs, gv * cs, yo + (gu + gv) * co,
    ys, bu * cs, 0, yo + bu * co,
    0, 0, 0, 1,
  );
}
