import { CatmullRomCurve3, CircleGeometry, TubeGeometry, Vector3 } from 'three';

/** One full turn around the z axis from z = 0 to z = -100, starting and ending at (0, 2). */
export function tunnelPath(): CatmullRomCurve3 {
  const points: Vector3[] = [];
  for (let i = 0; i < 10; i++) {
    const u = i / 9;
    points.push(new Vector3(2 * Math.sin(2 * Math.PI * u), 2 * Math.cos(2 * Math.PI * u), -100 * u));
  }
  return new CatmullRomCurve3(points, false, 'centripetal');
}

export interface TunnelGeometry {
  tube: TubeGeometry;
  disc: CircleGeometry;
  plate: CircleGeometry;
  dispose(): void;
}

export function createTunnelGeometry(): TunnelGeometry {
  // Tube uv: x along the tube by arc length (0 at the mouth), y around it.
  const tube = new TubeGeometry(tunnelPath(), 200, 4.25, 32, false);
  const disc = new CircleGeometry(8.85, 64);
  const plate = new CircleGeometry(30, 64);
  return {
    tube,
    disc,
    plate,
    dispose() {
      tube.dispose();
      disc.dispose();
      plate.dispose();
    },
  };
}
