import { DataTexture, LinearFilter, RGBAFormat } from 'three';

/** A texture of one colour (bytes), read as raw values: sampling gives byte / 255. */
export function solidTexture(r: number, g: number, b: number, a = 255): DataTexture {
  const data = new Uint8Array(4 * 4 * 4);
  for (let i = 0; i < 16; i++) data.set([r, g, b, a], i * 4);
  const t = new DataTexture(data, 4, 4, RGBAFormat);
  t.magFilter = LinearFilter;
  t.minFilter = LinearFilter;
  t.needsUpdate = true;
  return t;
}

/** A 64 x 32 spectrum history holding the same amplitude (a byte) everywhere. */
export function flatHistory(value: number): DataTexture {
  const data = new Uint8Array(64 * 32 * 4);
  for (let i = 0; i < 64 * 32; i++) data.set([value, value, value, 255], i * 4);
  const t = new DataTexture(data, 64, 32, RGBAFormat);
  t.magFilter = LinearFilter;
  t.minFilter = LinearFilter;
  t.needsUpdate = true;
  return t;
}
