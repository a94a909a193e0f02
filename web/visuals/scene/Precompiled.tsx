import { useLayoutEffect, useRef, type ReactNode } from 'react';
import { useThree } from '@react-three/fiber';
import type { Group } from 'three';
import { prepareForDrawing } from './prepareForDrawing';

/**
 * How many groups on this canvas are still hidden, waiting for their compile: kept on the
 * canvas element (data-preparing) where the page's tests can wait for it.
 */
function countPreparing(canvas: HTMLCanvasElement, change: number): void {
  canvas.dataset.preparing = String(Number(canvas.dataset.preparing ?? 0) + change);
}

export interface PrecompiledProps {
  /** A new value (a rebuilt material, a loaded model) prepares the children again. */
  watch?: unknown;
  children: ReactNode;
}

/**
 * Keeps its children out of the picture until their materials are compiled and their
 * textures uploaded, so that entering a mode, loading a model or a first flash never stalls a
 * frame with that work. The children still run their per-frame updates meanwhile.
 */
export function Precompiled({ watch, children }: PrecompiledProps) {
  const group = useRef<Group>(null);
  const gl = useThree((s) => s.gl);
  const scene = useThree((s) => s.scene);
  const camera = useThree((s) => s.camera);
  useLayoutEffect(() => {
    const g = group.current;
    if (!g) return;
    g.visible = false;
    let live = true;
    countPreparing(gl.domElement, 1);
    const show = () => {
      countPreparing(gl.domElement, -1);
      if (live) g.visible = true;
    };
    // A compile that fails shows the children anyway: the first frame then reports it.
    prepareForDrawing(gl, g, camera, scene).then(show, show);
    return () => {
      live = false;
    };
  }, [gl, scene, camera, watch]);
  return <group ref={group}>{children}</group>;
}
