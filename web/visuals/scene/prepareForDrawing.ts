import { WebGLRenderTarget, type Camera, type Material, type Object3D, type Scene, type Texture, type WebGLRenderer } from 'three';

function isTexture(value: unknown): value is Texture {
  return typeof value === 'object' && value !== null && (value as Texture).isTexture === true;
}

/** A texture whose picture is there to upload now (not a video or image still loading). */
function hasPicture(texture: Texture): boolean {
  const image = texture.image as { complete?: boolean; readyState?: number } | null | undefined;
  if (texture.version === 0 || !image) return false;
  if (image.complete === false) return false;
  return image.readyState === undefined || image.readyState >= 2;
}

function texturesOf(material: Material, out: Set<Texture>): void {
  const uniforms = (material as { uniforms?: Record<string, { value: unknown }> }).uniforms;
  if (uniforms) for (const u of Object.values(uniforms)) if (isTexture(u.value)) out.add(u.value);
  for (const value of Object.values(material)) if (isTexture(value)) out.add(value);
}

/** Longest wait for the graphics side before the prepared object is shown anyway. */
const GPU_WAIT_LIMIT_MS = 20_000;
const GPU_POLL_MS = 16;

/**
 * Resolves once the graphics side has carried out every command issued so far (the shader
 * compiles and links, the uploads), checking a fence now and then without waiting on it: where
 * the GL runs in another process, the first draw of a program would otherwise wait there for
 * its link inside a frame.
 */
function commandsDone(gl: WebGLRenderingContext | WebGL2RenderingContext): Promise<void> {
  if (!('fenceSync' in gl)) return Promise.resolve();
  const sync = gl.fenceSync(gl.SYNC_GPU_COMMANDS_COMPLETE, 0);
  if (!sync) return Promise.resolve();
  gl.flush();
  const started = Date.now();
  return new Promise((resolve) => {
    const check = () => {
      const done = gl.isContextLost() || gl.getSyncParameter(sync, gl.SYNC_STATUS) === gl.SIGNALED;
      if (done || Date.now() - started > GPU_WAIT_LIMIT_MS) {
        if (!gl.isContextLost()) gl.deleteSync(sync);
        resolve();
      } else {
        setTimeout(check, GPU_POLL_MS);
      }
    };
    setTimeout(check, GPU_POLL_MS);
  });
}

interface CompiledProgram {
  getUniforms(): unknown;
}

/**
 * What the renderer keeps for a material it has compiled: the program it draws it with last,
 * and every program it built for it. A transparent double-sided material is drawn in two
 * passes, back faces then front faces, each with a program of its own.
 */
interface CompiledMaterial {
  currentProgram?: CompiledProgram;
  programs?: Map<string, CompiledProgram>;
}

/**
 * The renderer asks a program for its link status, logs, uniform and attribute locations on the
 * program's first use. Those questions wait for the graphics side to answer; where the GL runs
 * in another process they wait behind every command still queued there (seconds in software
 * GL). Asked here, once the graphics side has caught up, they come back at once, and the first
 * frame that draws the material finds them answered.
 */
function askFirstUseQuestions(renderer: WebGLRenderer, materials: Set<Material>): void {
  for (const m of materials) {
    if (!renderer.properties.has(m)) continue;
    const compiled = renderer.properties.get(m) as CompiledMaterial;
    compiled.currentProgram?.getUniforms();
    for (const program of compiled.programs?.values() ?? []) program.getUniforms();
  }
}

/**
 * Whether each scene was last drawn into a render target (a post-processing chain's) rather than
 * onto the canvas. The renderer builds a different program for each (the colour space it writes
 * differs), so a compile for the other one would leave the real one to the first frame.
 */
const drawnIntoTarget = new WeakMap<Scene, boolean>();

function watchDrawTarget(scene: Scene): void {
  if (drawnIntoTarget.has(scene)) return;
  drawnIntoTarget.set(scene, false);
  const previous = scene.onBeforeRender;
  scene.onBeforeRender = function (renderer, s, camera, geometry, material, group) {
    const target = geometry as unknown as WebGLRenderTarget | null;
    drawnIntoTarget.set(scene, target !== null && target.isRenderTarget === true && !(target as { isXRRenderTarget?: boolean }).isXRRenderTarget);
    previous.call(this, renderer, s, camera, geometry, material, group);
  };
}

/** Stands in for the chain's target while compiling: the program depends only on there being one. */
let compileTarget: WebGLRenderTarget | null = null;

/** Compiles for the canvas or for a render target, whichever the scene was last drawn into. */
async function compileAsDrawn(renderer: WebGLRenderer, object: Object3D, camera: Camera, scene: Scene): Promise<void> {
  watchDrawTarget(scene);
  if (!drawnIntoTarget.get(scene)) {
    await renderer.compileAsync(object, camera, scene);
    return;
  }
  compileTarget ??= new WebGLRenderTarget(1, 1);
  const previous = renderer.getRenderTarget();
  renderer.setRenderTarget(compileTarget);
  // The programs are made in this call; the promise only waits for their links.
  let linked: Promise<unknown>;
  try {
    linked = renderer.compileAsync(object, camera, scene);
  } finally {
    renderer.setRenderTarget(previous);
  }
  await linked;
}

/**
 * Links the programs of every material under `object`, takes their uniform and attribute
 * locations and uploads the textures it already has, so that the first frame that shows it
 * does not do that work. The promise resolves when the graphics side has finished: with
 * parallel shader compiling, or a GL in another process, that happens off the frame loop;
 * otherwise the compile happens here, once, outside any frame. `scene` supplies the lights and
 * fog the materials will be drawn with.
 */
export async function prepareForDrawing(renderer: WebGLRenderer, object: Object3D, camera: Camera, scene: Scene): Promise<void> {
  const textures = new Set<Texture>();
  const materials = new Set<Material>();
  object.traverse((o) => {
    const material = (o as { material?: Material | Material[] }).material;
    if (!material) return;
    for (const m of Array.isArray(material) ? material : [material]) {
      materials.add(m);
      texturesOf(m, textures);
    }
  });
  for (const t of textures) if (hasPicture(t)) renderer.initTexture(t);
  await compileAsDrawn(renderer, object, camera, scene);
  const gl = renderer.getContext();
  await commandsDone(gl);
  if (!gl.isContextLost()) askFirstUseQuestions(renderer, materials);
}
