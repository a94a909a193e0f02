import { afterEach, describe, expect, it, vi } from 'vitest';
import { Group, Mesh, MeshBasicMaterial, PerspectiveCamera, PlaneGeometry, Scene, ShaderMaterial, Texture, type WebGLRenderer } from 'three';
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
  const renderer = {
    initTexture: vi.fn(),
    compileAsync: vi.fn(async () => undefined),
    getContext: () => gl,
  };
  return { renderer, gl, finish: () => (finished = true) };
}

function picture(image: unknown): Texture {
  const t = new Texture(image as HTMLImageElement);
  t.needsUpdate = true;
  return t;
}

describe('prepareForDrawing', () => {
  it('uploads the textures that have a picture, compiles the group with the scene, and waits for the graphics side', async () => {
    vi.useFakeTimers();
    const loaded = picture({ complete: true, width: 4, height: 4 });
    const loading = picture({ complete: false });
    const videoNotReady = picture({ readyState: 1 });
    const videoReady = picture({ readyState: 4 });
    const never = new Texture(); // no picture yet (version 0)
    const group = new Group();
    group.add(new Mesh(new PlaneGeometry(), new MeshBasicMaterial({ map: loaded })));
    group.add(
      new Mesh(
        new PlaneGeometry(),
        new ShaderMaterial({ uniforms: { a: { value: loading }, b: { value: videoNotReady }, c: { value: videoReady }, d: { value: never } } }),
      ),
    );
    const scene = new Scene();
    const camera = new PerspectiveCamera();
    const { renderer, gl, finish } = fakeRenderer();

    let done = false;
    const prepared = prepareForDrawing(renderer as unknown as WebGLRenderer, group, camera, scene).then(() => (done = true));
    await vi.advanceTimersByTimeAsync(2000);
    expect(renderer.initTexture.mock.calls.map(([t]) => t)).toEqual([loaded, videoReady]);
    expect(renderer.compileAsync).toHaveBeenCalledWith(group, camera, scene);
    expect(gl.flush).toHaveBeenCalled();
    expect(done).toBe(false);

    finish();
    await vi.advanceTimersByTimeAsync(100);
    await prepared;
    expect(done).toBe(true);
    expect(gl.deleteSync).toHaveBeenCalledTimes(1);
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
});
