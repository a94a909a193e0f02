import { useFrame, type RootState } from '@react-three/fiber';
import { clampFrameTime } from './spring';

export type SceneFrameCallback = (state: RootState, dt: number) => void;

/**
 * The per-frame callback of every scene piece that integrates over time. It hands on the
 * clamped frame time: a long frame (a hidden window, a shader compile, a loaded machine) then
 * moves springs and integrators no further than a tenth of a second would, instead of
 * throwing a stiff spring far past its target.
 */
export function useSceneFrame(callback: SceneFrameCallback, priority?: number): void {
  useFrame((state, delta) => callback(state, clampFrameTime(delta)), priority);
}
