import { useEffect, useMemo, useRef } from 'react';
import { useFrame } from '@react-three/fiber';
import type { Mesh } from 'three';
import { useKick, useNrgSnapshot } from '../../audio/audioEngineHooks';
import type { VisualizerParams } from '../visualizerParams';
import { createFlashMaterial, flashPlaneGeometry, placeBeforeCamera, STROBE_DISTANCE } from './flashPlane';
import { createStrobeFlashState, FLASH_VISIBLE_ABOVE, stepStrobeFlash, strobeColour, type FlashInput } from './strobeFlashStep';
import { Precompiled } from '../scene/Precompiled';

export interface FlashProps {
  params: VisualizerParams;
}

/** A white flash on very strong kicks, a warm brighter one on a drop. */
export function StrobeFlash({ params }: FlashProps) {
  const paramsRef = useRef(params);
  paramsRef.current = params;
  const nrg = useNrgSnapshot();
  const kick = useKick();
  const material = useMemo(() => createFlashMaterial('#ffffff'), []);
  useEffect(() => () => material.dispose(), [material]);
  const mesh = useRef<Mesh>(null);
  const state = useRef(createStrobeFlashState());
  const input = useRef<FlashInput>({ pulseEnabled: false, energy: 0, bass: 0, kickHit: false, kickIntensity: 0, nowMs: 0, t: 0 });
  const colour = useRef({ r: 1, g: 1, b: 1 });

  useFrame(({ clock, camera }) => {
    const i = input.current;
    const levels = nrg.current.nrg;
    i.pulseEnabled = paramsRef.current.pulseEnabled;
    i.energy = levels.energy;
    i.bass = levels.bass;
    i.kickHit = kick.hit;
    i.kickIntensity = kick.intensity;
    i.nowMs = performance.now();
    i.t = clock.elapsedTime;
    const s = state.current;
    stepStrobeFlash(s, i);
    const c = colour.current;
    strobeColour(s.tint, c);
    material.color.setRGB(c.r, c.g, c.b);
    material.opacity = s.level;
    if (mesh.current) placeBeforeCamera(mesh.current, camera, STROBE_DISTANCE);
    if (mesh.current) mesh.current.visible = s.level > FLASH_VISIBLE_ABOVE;
  });

  return (
    <Precompiled>
      <mesh ref={mesh} geometry={flashPlaneGeometry} material={material} renderOrder={9999} visible={false} />
    </Precompiled>
  );
}
