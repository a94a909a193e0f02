import type { Vector3 } from 'three';

// The model cloud's points and its path around the scene, kept apart from the scene code so
// they can be checked on plain numbers.

/** Every fourth vertex of a mesh's positions (x, y, z triples); non-finite coordinates are 0. */
export function modelPointPositions(positions: ArrayLike<number>, itemSize = 3): Float32Array {
  const vertices = Math.floor(positions.length / itemSize);
  const points = Math.floor(vertices / 4);
  const out = new Float32Array(3 * points);
  for (let k = 0; k < points; k++) {
    for (let c = 0; c < 3; c++) {
      const v = c < itemSize ? Number(positions[4 * k * itemSize + c]) : 0;
      out[3 * k + c] = Number.isFinite(v) ? v : 0;
    }
  }
  return out;
}

export interface ModelPulse {
  previous: number;
  step: number;
  cooldown: number;
  pulse: number;
}

export function createModelPulse(): ModelPulse {
  return { previous: 0, step: 0, cooldown: 0, pulse: 0 };
}

/** Every fourth sharp rise of the bass (with energy zoom on) sets the pulse; it then fades. */
export function stepModelPulse(s: ModelPulse, bass: number, energyZoom: boolean, dt: number): void {
  const v = energyZoom ? bass : 0;
  const rise = v - s.previous;
  s.previous = v;
  if (s.cooldown > 0) s.cooldown -= dt;
  if (rise > 0.2 && s.cooldown <= 0 && energyZoom) {
    s.step = (s.step % 4) + 1;
    s.cooldown = 0.15;
    if (s.step === 1) s.pulse = v;
  }
  s.pulse += (0 - s.pulse) * 0.008;
}

const TUNNEL_END_Z = -100;

/** The slow ellipse the model circles on; the tunnel's far end pulls it in when it comes near. */
export function modelPathPosition(t: number, x: number, y: number, z: number, tunnel: boolean, out: Vector3): Vector3 {
  const a = 0.3 * t;
  out.set(15 * Math.cos(a) + x, 3 * Math.sin(0.5 * a) + y, 10 * Math.sin(a) + z);
  if (tunnel) {
    const dx = -out.x;
    const dy = -out.y;
    const dz = TUNNEL_END_Z - out.z;
    const r = Math.hypot(dx, dy, dz);
    if (r > 1 && r < 80) {
      const pull = (1 - r / 80) ** 2 * 15;
      out.x += (dx / r) * pull;
      out.y += (dy / r) * pull;
      out.z += (dz / r) * pull;
    }
  }
  return out;
}
