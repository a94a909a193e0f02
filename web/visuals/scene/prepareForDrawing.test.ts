import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  DoubleSide,
  Group,
  Mesh,
  MeshBasicMaterial,
  PerspectiveCamera,
  PlaneGeometry,
  Scene,
  ShaderMaterial,
  Texture,
  WebGLRenderTarget,
  type Material,
  type Object3D,
  type WebGLRenderer,
} from 'three';
import { prepareForDrawing } from './prepareForDrawing';

afterEach(() => vi.useRealTimers());

const SIGNALED = 0x9119;
const UNSIGNALED = 0x9118;

/** A renderer whose graphics side finishes its commands when the test says so. */
function fakeRenderer() {
  let finished = false;
  const gl = {
    SYNC_GPU_COMMANDS_COMPLETE: 0x9117,
    SYNC_STATUS: 0x9114,
    SIGNALED,
    fenceSync: vi.fn(() => ({})),
    flush: vi.fn(),
    deleteSync: vi.fn(),
    isContextLost: () => false,
    getSyncParameter: vi.fn(() => (finished ? SIGNALED : UNSIGNALED)),
  };
  // What the renderer keeps per compiled material: the program, whose first use asks the
  // graphics side for its logs and locations.
  type Program = { getUniforms: ReturnType<typeof vi.fn> };
  const compiled = new Map<Material, { currentProgram: Program; programs: Map<string, Program> }>();
  let target: WebGLRenderTarget | null = null;
  const renderer = {
    initTexture: vi.fn(),
    getRenderTarget: () => target,
    setRenderTarget: (t: WebGLRenderTarget | null) => (target = t),
    compiledFor: [] as (WebGLRenderTarget | null)[],
    compileAsync: vi.fn(async (object: Object3D) => {
      renderer.compiledFor.push(target);
      object.traverse((o) => {
        const m = (o as Mesh).material as Material | undefined;
        if (!m) return;
        // As the renderer does: a transparent double-sided material gets a program for each of
        // its two passes, and the one built last (front faces) is its current program.
        const sides = m.transparent && m.side === DoubleSide ? ['back', 'front'] : ['single'];
        const programs = new Map(sides.map((side) => [side, { getUniforms: vi.fn() }]));
        compiled.set(m, { currentProgram: [...programs.values()].at(-1)!, programs });
      });
    }),
    properties: { has: (m: Material) => compiled.has(m), get: (m: Material) => compiled.get(m) },
    getContext: () => gl,
  };
  /** The materials each of whose programs has been taken into use. */
  const firstUses = () =>
    [...compiled].filter(([, p]) => [...p.programs.values()].every((program) => program.getUniforms.mock.calls.length > 0)).map(([m]) => m);
  return { renderer, gl, firstUses, finish: () => (finished = true) };
}

function picture(image: unknown): Texture {
  const t = new Texture(image as HTMLImageElement);
  t.needsUpdate = true;
  return t;
}

describe('prepareForDrawing', () => {
  it('uploads the textures that have a picture, compiles the group with the scene, waits for the graphics side, then takes each program into use', async () => {
    vi.useFakeTimers();
    const loaded = picture({ complete: true, width: 4, height: 4 });
    const loading = picture({ complete: false });
    const videoNotReady = picture({ readyState: 1 });
    const videoReady = picture({ readyState: 4 });
    const never = new Texture(); // no picture yet (version 0)
    const group = new Group();
    const basic = new MeshBasicMaterial({ map: loaded });
    const twoPass = new MeshBasicMaterial({ transparent: true, side: DoubleSide });
    const shader = new ShaderMaterial({ uniforms: { a: { value: loading }, b: { value: videoNotReady }, c: { value: videoReady }, d: { value: never } } });
    group.add(new Mesh(new PlaneGeometry(), basic));
    group.add(new Mesh(new PlaneGeometry(), shader));
    group.add(new Mesh(new PlaneGeometry(), twoPass));
    const scene = new Scene();
    const camera = new PerspectiveCamera();
    const { renderer, gl, firstUses, finish } = fakeRenderer();

    let done = false;
    const prepared = prepareForDrawing(renderer as unknown as WebGLRenderer, group, camera, scene).then(() => (done = true));
    await vi.advanceTimersByTimeAsync(2000);
    expect(renderer.initTexture.mock.calls.map(([t]) => t)).toEqual([loaded, videoReady]);
    expect(renderer.compileAsync).toHaveBeenCalledWith(group, camera, scene);
    expect(gl.flush).toHaveBeenCalled();
    expect(done).toBe(false);
    // Asked before the graphics side has caught up, the first-use questions would wait for it.
    expect(firstUses()).toEqual([]);

    finish();
    await vi.advanceTimersByTimeAsync(100);
    await prepared;
    expect(done).toBe(true);
    expect(gl.deleteSync).toHaveBeenCalledTimes(1);
    // Left to the first frame that draws them, they would wait there behind that frame's work.
    expect(firstUses()).toEqual([basic, shader, twoPass]);
  });

  it('gives up waiting on a graphics side that never finishes, so the group is shown in the end', async () => {
    vi.useFakeTimers();
    const { renderer } = fakeRenderer();
    let done = false;
    void prepareForDrawing(renderer as unknown as WebGLRenderer, new Group(), new PerspectiveCamera(), new Scene()).then(() => (done = true));
    await vi.advanceTimersByTimeAsync(19_000);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(2_000);
    expect(done).toBe(true);
  });

  it.each([
    { drawnInto: 'the canvas', target: null },
    { drawnInto: "a post-processing chain's render target", target: new WebGLRenderTarget(8, 8) },
  ])('compiles for the same output as the scene was last drawn into: $drawnInto', async ({ target }) => {
    vi.useFakeTimers();
    const { renderer, finish } = fakeRenderer();
    finish();
    const scene = new Scene();
    const camera = new PerspectiveCamera();
    const prepare = async () => {
      const prepared = prepareForDrawing(renderer as unknown as WebGLRenderer, new Group(), camera, scene);
      await vi.advanceTimersByTimeAsync(100);
      await prepared;
    };
    await prepare();
    // A frame draws the scene.
    scene.onBeforeRender(renderer as unknown as WebGLRenderer, scene, camera, target as never, null as never, null as never);
    await prepare();
    const [, second] = renderer.compiledFor;
    // The renderer builds one program for the canvas and another for a render target.
    expect(second?.isRenderTarget === true).toBe(target !== null);
    // Whatever it compiled for, the canvas is the renderer's target again afterwards.
    expect(renderer.getRenderTarget()).toBeNull();
  });
});
