// Shader probe: compiles and links every registered material in a real WebGL 2 context and
// compares rendered pixels with the materials' formulas computed on the CPU. The report
// lands in window.__probeReport and, when the page was opened with ?report=<url>, is posted
// there (the application's web view has no test driver to read it).
import {
  BufferAttribute,
  BufferGeometry,
  DoubleSide,
  FloatType,
  Mesh,
  NoBlending,
  OrthographicCamera,
  PlaneGeometry,
  Points,
  RGBAFormat,
  Scene,
  WebGLRenderTarget,
  WebGLRenderer,
  type ShaderMaterial,
} from 'three';
import { registeredMaterials } from '../../../../visuals/materials/registry';
import { pixelCases, type PixelCase } from './cases';

export interface CompileResult {
  name: string;
  ok: boolean;
  log: string;
}

export interface PixelResult {
  name: string;
  label: string;
  pixel: [number, number];
  got: number[];
  want: number[];
  tolerance: number;
  ok: boolean;
}

export interface ProbeReport {
  webgl2: boolean;
  renderer: string;
  compile: CompileResult[];
  pixels: PixelResult[];
  error?: string;
}

declare global {
  interface Window {
    __probeReport?: ProbeReport;
  }
}

const SIZE = 128;

function makeRenderer(): { renderer: WebGLRenderer; errors: Map<string, string> } {
  const canvas = document.createElement('canvas');
  canvas.width = SIZE;
  canvas.height = SIZE;
  document.body.appendChild(canvas);
  const context = canvas.getContext('webgl2');
  if (!context) throw new Error('no WebGL 2 context');
  const renderer = new WebGLRenderer({ canvas, context, antialias: false });
  const errors = new Map<string, string>();
  let current = '';
  renderer.debug.checkShaderErrors = true;
  renderer.debug.onShaderError = (gl, program, vs, fs) => {
    const log = [gl.getProgramInfoLog(program), gl.getShaderInfoLog(vs), gl.getShaderInfoLog(fs)].filter(Boolean).join('\n');
    errors.set(current, log || 'link failed');
  };
  (renderer as unknown as { __setCurrent: (n: string) => void }).__setCurrent = (n) => (current = n);
  return { renderer, errors };
}

/** One point at the origin, with the per-point attributes the sprite materials read. */
function pointGeometry(attributes: Record<string, number>): BufferGeometry {
  const g = new BufferGeometry();
  g.setAttribute('position', new BufferAttribute(new Float32Array([attributes.x ?? 0, attributes.y ?? 0, attributes.z ?? 0]), 3));
  for (const name of ['aRandom', 'aSize', 'aRingIndex']) {
    g.setAttribute(name, new BufferAttribute(new Float32Array([attributes[name] ?? 0]), 1));
  }
  return g;
}

/** One triangle with its own positions, normals and texture coordinates. */
function triangleGeometry(vertices: NonNullable<PixelCase['triangle']>): BufferGeometry {
  const g = new BufferGeometry();
  g.setAttribute('position', new BufferAttribute(new Float32Array(vertices.flatMap((v) => v.position)), 3));
  g.setAttribute('normal', new BufferAttribute(new Float32Array(vertices.flatMap((v) => v.normal)), 3));
  g.setAttribute('uv', new BufferAttribute(new Float32Array(vertices.flatMap((v) => v.uv)), 2));
  return g;
}

function drawable(kind: PixelCase['kind'], material: ShaderMaterial, attributes: Record<string, number> = {}, triangle: PixelCase['triangle'] = []) {
  if (kind === 'points') return new Points(pointGeometry(attributes), material);
  if (kind === 'triangle') {
    material.side = DoubleSide;
    return new Mesh(triangleGeometry(triangle), material);
  }
  // A square filling the view: pixel centres map straight to uv.
  return new Mesh(new PlaneGeometry(2, 2, kind === 'plane' ? 1 : 32, kind === 'plane' ? 1 : 32), material);
}

function camera(z: number): OrthographicCamera {
  // Orthographic, looking down -z: x and y in -1..1 fill the target whatever the depth.
  const cam = new OrthographicCamera(-1, 1, 1, -1, 0.1, 200);
  cam.position.set(0, 0, z);
  cam.lookAt(0, 0, 0);
  cam.updateMatrixWorld();
  return cam;
}

function run(): ProbeReport {
  const { renderer, errors } = makeRenderer();
  const setCurrent = (renderer as unknown as { __setCurrent: (n: string) => void }).__setCurrent;
  const gl = renderer.getContext() as WebGL2RenderingContext;
  const debugInfo = gl.getExtension('WEBGL_debug_renderer_info');
  const report: ProbeReport = {
    webgl2: typeof WebGL2RenderingContext !== 'undefined' && gl instanceof WebGL2RenderingContext,
    renderer: String(debugInfo ? gl.getParameter(debugInfo.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER)),
    compile: [],
    pixels: [],
  };
  const target = new WebGLRenderTarget(SIZE, SIZE, { type: FloatType, format: RGBAFormat, depthBuffer: true });
  // Sprites sit 2 in front of the camera (their sizes divide by it); the history surfaces rise
  // toward the camera by their heights, so they get room.
  const near = camera(2);
  const far = camera(60);

  for (const [name, Material] of Object.entries(registeredMaterials)) {
    setCurrent(name);
    const material = new Material();
    // A sprite material sizes its points; everything else is drawn on a surface.
    const isPoints = material.vertexShader.includes('gl_PointSize');
    const scene = new Scene();
    scene.add(drawable(isPoints ? 'points' : 'plane', material, { aSize: 1, aRandom: 0.5 }));
    renderer.setRenderTarget(target);
    renderer.render(scene, near);
    renderer.setRenderTarget(null);
    const programs = renderer.info.programs ?? [];
    const linked = programs.length > 0 && programs.every((p) => gl.getProgramParameter(p.program, gl.LINK_STATUS) === true);
    const log = errors.get(name) ?? '';
    report.compile.push({ name, ok: linked && !errors.has(name), log });
    material.dispose();
  }

  const out = new Float32Array(4);
  for (const c of pixelCases) {
    setCurrent(`${c.material}: ${c.label}`);
    const Material = registeredMaterials[c.material];
    const material = new Material() as ShaderMaterial;
    material.blending = NoBlending;
    material.transparent = false;
    material.depthTest = false;
    c.setUp(material);
    const scene = new Scene();
    scene.add(drawable(c.kind, material, c.attributes, c.triangle));
    renderer.setRenderTarget(target);
    renderer.setClearColor(0x000000, 0);
    renderer.clear();
    renderer.render(scene, c.kind === 'grid' ? far : near);
    renderer.readRenderTargetPixels(target, c.pixel[0], c.pixel[1], 1, 1, out);
    renderer.setRenderTarget(null);
    const want = c.expected(SIZE);
    const got = Array.from(out);
    // Absolute below 1, relative above: glowing edges reach values of several units.
    const ok = want.every((w, i) => Math.abs(w - got[i]) <= c.tolerance * Math.max(1, Math.abs(w)));
    report.pixels.push({ name: c.material, label: c.label, pixel: c.pixel, got, want, tolerance: c.tolerance, ok });
    material.dispose();
  }
  target.dispose();
  renderer.dispose();
  return report;
}

async function main() {
  let report: ProbeReport;
  try {
    report = run();
  } catch (e) {
    report = { webgl2: false, renderer: '', compile: [], pixels: [], error: String(e) };
  }
  window.__probeReport = report;
  const to = new URLSearchParams(location.search).get('report');
  if (to) await fetch(to, { method: 'POST', body: JSON.stringify(report) });
}

void main();
