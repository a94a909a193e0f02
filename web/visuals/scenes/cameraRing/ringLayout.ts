// The camera ring's layout and pop animation apart from three.js.

/** Distance between neighbouring sphere centres on the ring. */
export const RING_SPACING = 4.3;

/** Ring radius for n cameras: 0 for one, else neighbouring centres RING_SPACING apart. */
export function ringRadius(n: number): number {
  return n <= 1 ? 0 : RING_SPACING / (2 * Math.sin(Math.PI / n));
}

/** Centre of camera k of n: the first at the bottom, the others counter-clockwise. */
export function ringPosition(k: number, n: number): [number, number, number] {
  const r = ringRadius(n);
  const a = (2 * Math.PI * k) / n - Math.PI / 2;
  return [r * Math.cos(a), r * Math.sin(a), 0];
}

const SQUASH_MS = 150;
const OVERSHOOT_MS = 400;
const SETTLE_MS = 1000;

/** Scale a popping sphere heads for, `elapsedMs` after its pop began; null once the pop is over. */
export function popTarget(elapsedMs: number): number | null {
  if (elapsedMs < SQUASH_MS) return 1 - 0.15 * (elapsedMs / SQUASH_MS) ** 2;
  if (elapsedMs < OVERSHOOT_MS) return 0.85 + 0.65 * (1 - (1 - (elapsedMs - SQUASH_MS) / 250) ** 3);
  if (elapsedMs < SETTLE_MS) return 1.5 - 0.5 * (1 - (1 - (elapsedMs - OVERSHOOT_MS) / 600) ** 2);
  return null;
}

export interface RingState {
  scales: number[];
  popping: boolean[];
  popStartMs: number[];
  nextPop: number;
  lastPopMs: number;
  angle: number;
}

export function createRingState(): RingState {
  return { scales: [], popping: [], popStartMs: [], nextPop: 0, lastPopMs: 0, angle: 0 };
}

export interface RingInput {
  count: number;
  nowMs: number;
  /** Frame time clamped to 0.1 s. */
  dt: number;
  energy: number;
  kickHit: boolean;
  bounce: boolean;
  beatMode: string;
}

/** Advances the ring by one frame: its turn, a new pop on a kick and every sphere's scale. */
export function stepRing(s: RingState, i: RingInput): void {
  if (s.scales.length !== i.count) {
    s.scales = new Array(i.count).fill(1);
    s.popping = new Array(i.count).fill(false);
    s.popStartMs = new Array(i.count).fill(0);
    s.nextPop = 0;
  }
  if (i.count === 0) return;
  s.angle += i.dt * (0.01 + 0.14 * i.energy);
  if (i.bounce && i.beatMode !== 'off' && i.kickHit && i.nowMs - s.lastPopMs > 300) {
    s.popping[s.nextPop] = true;
    s.popStartMs[s.nextPop] = i.nowMs;
    s.nextPop = (s.nextPop + 1) % i.count;
    s.lastPopMs = i.nowMs;
  }
  for (let k = 0; k < i.count; k++) {
    let target = 1;
    if (s.popping[k]) {
      const t = popTarget(i.nowMs - s.popStartMs[k]);
      if (t === null) s.popping[k] = false;
      else target = t;
    }
    s.scales[k] += (target - s.scales[k]) * 12 * i.dt;
  }
}
