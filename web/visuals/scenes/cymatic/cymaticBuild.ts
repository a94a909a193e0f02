// Point layouts of the cymatic field, as plain arrays so they can be checked without a GPU.
// Randomness comes from the caller, so a test (or a seeded stage) gets the same field twice.

/** The panel's range for the particle count; a stored or learned value outside it is clamped. */
export const PARTICLE_COUNT_RANGE = { min: 100, max: 5000 } as const;

export const VORTEX_RINGS = 50;
export const VORTEX_RING_POINTS = 60;

export type Random = () => number;

/** Points to build: the whole part of `particleCount` within the panel's range, 1000 for 0 or junk. */
export function cymaticParticleCount(particleCount: unknown): number {
  const n = Math.floor(Number(particleCount));
  if (!Number.isFinite(n) || n === 0) return 1000;
  return Math.min(PARTICLE_COUNT_RANGE.max, Math.max(PARTICLE_COUNT_RANGE.min, n));
}

/** The width the layouts spread over: at least 0.1, and 1 for 0 or junk. */
export function cymaticBuildWidth(cymaticWidth: unknown): number {
  const w = Number(cymaticWidth);
  if (!Number.isFinite(w) || w === 0) return 1;
  return Math.max(0.1, w);
}

export interface CymaticLayout {
  positions: Float32Array;
  /** Extra per-point attributes by their shader names. */
  attributes: Record<string, Float32Array>;
}

function put(positions: Float32Array, i: number, x: number, y: number, z: number): void {
  positions[3 * i] = Number.isFinite(x) ? x : 0;
  positions[3 * i + 1] = Number.isFinite(y) ? y : 0;
  positions[3 * i + 2] = Number.isFinite(z) ? z : 0;
}

/** Five arms winding eight turns along z from -20 to 20. */
export function buildSpiral(n: number, w: number): CymaticLayout {
  const positions = new Float32Array(3 * n);
  for (let i = 0; i < n; i++) {
    const u = i / n;
    const angle = 2 * Math.PI * 8 * u + (2 * Math.PI * (i % 5)) / 5;
    const radius = 3 * w * (1 + 0.3 * Math.sin(4 * Math.PI * u));
    put(positions, i, Math.cos(angle) * radius, Math.sin(angle) * radius, 40 * u - 20);
  }
  return { positions, attributes: {} };
}

/** A horn of rings narrowing from z = 5 toward z = -30. */
export function buildVortex(w: number, random: Random): CymaticLayout {
  const count = VORTEX_RINGS * VORTEX_RING_POINTS;
  const positions = new Float32Array(3 * count);
  const aRandom = new Float32Array(count);
  const aRingIndex = new Float32Array(count);
  let i = 0;
  for (let k = 0; k < VORTEX_RINGS; k++) {
    const r = k / (VORTEX_RINGS - 1);
    const z = 5 - 35 * r;
    const ring = (0.3 + 3 * Math.pow(r, 0.7)) * w;
    for (let j = 0; j < VORTEX_RING_POINTS; j++, i++) {
      const a = (2 * Math.PI * j) / VORTEX_RING_POINTS;
      const d = ring * (1 + 0.2 * (random() - 0.5));
      put(positions, i, Math.cos(a) * d, Math.sin(a) * d, z);
      aRandom[i] = random();
      aRingIndex[i] = r;
    }
  }
  return { positions, attributes: { aRandom, aRingIndex } };
}

/** A solid cone, tip up, from y = -2 to 2.5. */
export function buildCone(n: number, w: number, random: Random): CymaticLayout {
  const positions = new Float32Array(3 * n);
  const aRandom = new Float32Array(n);
  const aSize = new Float32Array(n);
  for (let i = 0; i < n; i++) {
    const y = 4.5 * random() - 2;
    const largest = (w * (2.5 - y)) / 4.5;
    const radius = random() * largest;
    const angle = 2 * Math.PI * random();
    put(positions, i, radius * Math.cos(angle), y, radius * Math.sin(angle));
    aRandom[i] = random();
    aSize[i] = 0.5 + 0.5 * random();
  }
  return { positions, attributes: { aRandom, aSize } };
}

/** The point layout of a points mode (every mode but "sphere"). */
export function buildCymaticLayout(mode: string, particleCount: unknown, cymaticWidth: unknown, random: Random): CymaticLayout {
  const n = cymaticParticleCount(particleCount);
  const w = cymaticBuildWidth(cymaticWidth);
  if (mode === 'spiral') return buildSpiral(n, w);
  if (mode === 'vortex') return buildVortex(w, random);
  return buildCone(n, w, random);
}
