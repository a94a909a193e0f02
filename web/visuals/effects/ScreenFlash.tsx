import { useEffect, useMemo, useRef } from 'react';
import { useFrame } from '@react-three/fiber';
import type { Mesh, MeshBasicMaterial } from 'three';
import { useKick, useNrgSnapshot } from '../../audio/audioEngineHooks';
import type { VisualizerParams } from '../visualizerParams';
import { createFlashMaterial, flashPlaneGeometry, HUE_DISTANCE, placeBeforeCamera, STROBE_DISTANCE } from './flashPlane';
import { createHueFlashState, stepHueFlash, type HueFlashColour } from './hueFlashStep';
import { createStrobeFlashState, FLASH_VISIBLE_ABOVE, stepStrobeFlash, strobeColour, type FlashInput } from './strobeFlashStep';
import { Precompiled } from '../scene/Precompiled';

/** What makes one flash differ from the other: its rule, its colour and where it is drawn. */
interface FlashKind {
  colour: string;
  distance: number;
  renderOrder: number;
  /** A fresh rule for one mount: advances a frame, tints `material` and returns its opacity. */
  createStep(): (i: FlashInput, material: MeshBasicMaterial) => number;
}

const strobe: FlashKind = {
  colour: '#ffffff',
  distance: STROBE_DISTANCE,
  renderOrder: 9999,
  createStep() {
    const s = createStrobeFlashState();
    const c = { r: 1, g: 1, b: 1 };
    return (i, material) => {
      stepStrobeFlash(s, i);
      strobeColour(s.tint, c);
      material.color.setRGB(c.r, c.g, c.b);
      return s.level;
    };
  },
};

const hue: FlashKind = {
  colour: '#ff00ff',
  distance: HUE_DISTANCE,
  renderOrder: 9998,
  createStep() {
    const s = createHueFlashState();
    const c: HueFlashColour = { h: 0, s: 0, l: 0 };
    return (i, material) => {
      stepHueFlash(s, i, c);
      material.color.setHSL(c.h, c.s, c.l);
      return s.opacity;
    };
  },
};

export interface FlashProps {
  params: VisualizerParams;
}

/** A full-screen wash in front of the camera, stepped by `kind`'s rule from the kicks and levels. */
function ScreenFlash({ params, kind }: FlashProps & { kind: FlashKind }) {
  const paramsRef = useRef(params);
  paramsRef.current = params;
  const nrg = useNrgSnapshot();
  const kick = useKick();
  const material = useMemo(() => createFlashMaterial(kind.colour), [kind]);
  useEffect(() => () => material.dispose(), [material]);
  const step = useMemo(() => kind.createStep(), [kind]);
  const mesh = useRef<Mesh>(null);
  const input = useRef<FlashInput>({ pulseEnabled: false, energy: 0, bass: 0, kickHit: false, kickIntensity: 0, nowMs: 0, t: 0 });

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
    const opacity = step(i, material);
    material.opacity = opacity;
    if (mesh.current) {
      placeBeforeCamera(mesh.current, camera, kind.distance);
      mesh.current.visible = opacity > FLASH_VISIBLE_ABOVE;
    }
  });

  return (
    <Precompiled>
      <mesh ref={mesh} geometry={flashPlaneGeometry} material={material} renderOrder={kind.renderOrder} visible={false} />
    </Precompiled>
  );
}

/** A white flash on very strong kicks, a warm brighter one on a drop. */
export function StrobeFlash({ params }: FlashProps) {
  return <ScreenFlash params={params} kind={strobe} />;
}

/** A faint coloured wash whose hue steps on strong kicks and drifts in between. */
export function HueFlash({ params }: FlashProps) {
  return <ScreenFlash params={params} kind={hue} />;
}
