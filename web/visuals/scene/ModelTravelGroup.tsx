import { useRef, type ReactNode } from 'react';
import { useFrame } from '@react-three/fiber';
import type { Group } from 'three';
import { useNrgSnapshot } from '../../audio/audioEngineHooks';
import type { VisualizerParams } from '../visualizerParams';
import { lerp } from './spring';

export interface ModelTravelGroupProps {
  params: VisualizerParams;
  children?: ReactNode;
}

/** Lets its children drift with the mid and high content of the music. */
export function ModelTravelGroup({ params, children }: ModelTravelGroupProps) {
  const group = useRef<Group>(null);
  const travel = useRef(params.modelTravel);
  travel.current = params.modelTravel;
  const nrg = useNrgSnapshot();

  useFrame(({ clock }) => {
    const g = group.current;
    if (!g) return;
    let tx = 0;
    let ty = 0;
    if (travel.current) {
      const levels = nrg.current.nrg;
      const e = (levels.mid + levels.high) / 2;
      const speed = 0.5 + 1.5 * e;
      const amplitude = 0.3 + 0.5 * e;
      const t = clock.elapsedTime;
      tx = Math.sin(t * speed) * amplitude;
      ty = Math.cos(t * speed * 0.8) * amplitude * 0.5;
    }
    g.position.x = lerp(g.position.x, tx, 0.05);
    g.position.y = lerp(g.position.y, ty, 0.05);
    g.position.z = 0;
  });

  return <group ref={group}>{children}</group>;
}
