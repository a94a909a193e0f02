import { useEffect, useMemo, useRef } from 'react';
import { useFrame } from '@react-three/fiber';
import type { Mesh } from 'three';
import { useKick, useNrgSnapshot } from '../../audio/audioEngineHooks';
import { createFlashMaterial, flashPlaneGeometry, placeBeforeCamera, HUE_DISTANCE } from './flashPlane';
import { createHueFlashState, stepHueFlash, type HueFlashColour } from './hueFlashStep';
import type { FlashProps } from './StrobeFlash';
import { FLASH_VISIBLE_ABOVE, type FlashInput } from './strobeFlashStep';
import { Precompiled } from '../scene/Precompiled';

/** A faint coloured wash whose hue steps on strong kicks and drifts in between. */
export function HueFlash({ params }: FlashProps) {
  const paramsRef = useRef(params);
  paramsRef.current = params;
  const nrg = useNrgSnapshot();
  const kick = useKick();
  const material = useMemo(() => createFlashMaterial('#ff00ff'), []);
  useEffect(() => () => material.dispose(), [material]);
  const mesh = useRef<Mesh>(null);
  const state = useRef(createHueFlashState());
  const input = useRef<FlashInput>({ pulseEnabled: false, energy: 0, bass: 0, kickHit: false, kickIntensity: 0, nowMs: 0, t: 0 });
  const colour = useRef<HueFlashColour>({ h: 0, s: 0, l: 0 });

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
    const c = colour.current;
    stepHueFlash(s, i, c);
    material.color.setHSL(c.h, c.s, c.l);
    material.opacity = s.opacity;
    if (mesh.current) placeBeforeCamera(mesh.current, camera, HUE_DISTANCE);
    if (mesh.current) mesh.current.visible = s.opacity > FLASH_VISIBLE_ABOVE;
  });

  return (
    <Precompiled>
      <mesh ref={mesh} geometry={flashPlaneGeometry} material={material} renderOrder={9998} visible={false} />
    </Precompiled>
  );
}
