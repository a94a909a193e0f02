// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { advance, createRoot, extend, type ReconcilerRoot } from '@react-three/fiber';
import * as THREE from 'three';
import { defaultVisualizerParams, type VisualizerParams } from '../../visualizerParams';
import { MAX_FRAME_TIME } from '../../scene/spring';
import { createVortexState, stepVortex, type VortexFrame } from './vortexStep';
import { VortexScene } from './VortexScene';

/**
 * Stands in for three's renderer: jsdom has no WebGL, and what is tested here is what the scene
 * does with a frame's time, not its drawing. Its compile-related calls fail, which shows the
 * scene's groups as a failed compile would.
 */
function fakeRenderer(canvas: HTMLCanvasElement): THREE.WebGLRenderer {
  return {
    domElement: canvas,
    render: () => undefined,
    setSize: () => undefined,
    setPixelRatio: () => undefined,
    dispose: () => undefined,
  } as unknown as THREE.WebGLRenderer;
}

// <Canvas> makes every three.js class an element; the scene uses these.
extend({ Group: THREE.Group, Mesh: THREE.Mesh });

let root: ReconcilerRoot<HTMLCanvasElement> | null = null;
afterEach(() => {
  root?.unmount();
  root = null;
});

describe('VortexScene', () => {
  it('moves its spheres through a 2 s frame only as far as a tenth of a second would', async () => {
    // Zoom with the music on and no music: the sphere size springs from videoScale toward 0, and
    // a stiff spring stepped on the whole 2 s would throw it hundreds of units past.
    const params: VisualizerParams = { ...defaultVisualizerParams, videoUrl: 'clip.mp4', energyZoom: true, videoScale: 2 };
    const canvas = document.createElement('canvas');
    root = createRoot(canvas);
    await root.configure({ gl: () => fakeRenderer(canvas), frameloop: 'never', size: { width: 640, height: 360, top: 0, left: 0 } });
    const store = root.render(<VortexScene params={params} sharedVideo={null} />);

    advance(2); // the clock stands at 0: this frame took 2 s

    const spheres: THREE.Object3D[] = [];
    store.getState().scene.traverse((o) => {
      if ((o as THREE.Mesh).isMesh) spheres.push(o);
    });
    const want: VortexFrame = { groupScale: 0, turn: 0, sphereScale: 0 };
    stepVortex(
      createVortexState(params.cymaticScale, params.cymaticWidth, params.videoScale),
      {
        cymaticScale: params.cymaticScale,
        cymaticWidth: params.cymaticWidth,
        builtWidth: params.cymaticWidth,
        energy: 0,
        beat: 0,
        cameraRotateAroundVideo: params.cameraRotateAroundVideo,
        energyZoom: true,
        audioSensitivity: params.audioSensitivity,
        videoScale: params.videoScale,
        dt: MAX_FRAME_TIME,
      },
      want,
    );
    expect(want.sphereScale).toBeGreaterThan(0);
    expect(want.sphereScale).toBeLessThan(params.videoScale);
    expect(spheres).toHaveLength(2);
    for (const sphere of spheres) expect(sphere.scale.x).toBeCloseTo(want.sphereScale, 9);
  });
});
