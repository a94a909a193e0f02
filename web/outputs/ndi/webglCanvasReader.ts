// Reading the scene's WebGL picture back for the NDI output. The drawing buffer is kept between
// frames, so the picture drawn last is read from the default framebuffer.
//
// A readPixels of the drawing buffer holds the page's thread until the software renderer has
// finished the frame (in WebKitGTK's software GL also when it reads into a pixel-pack buffer).
// Under WebGL 2 the picture is instead copied on the renderer's side into a buffer of our own,
// with a fence after the copy; a later frame reads the copy once the fence says the renderer is
// done, which costs only the copy of the bytes. The picture reaches the output one frame later.

/** Reads a canvas's last drawn picture as RGBA, bottom row first, at once. */
export interface NdiCanvasReader {
  readonly queued: false;
  readonly width: number;
  readonly height: number;
  read(into: Uint8Array): void;
  release(): void;
}

/** Where a queued read stands. 'idle': none waiting (also when the context lost the one that was). */
export type NdiQueuedReadState = 'idle' | 'waiting' | 'ready';

/** Reads a canvas's last drawn picture as RGBA, bottom row first, over two frames or more. */
export interface NdiQueuedCanvasReader {
  readonly queued: true;
  /** Starts a read of the picture drawn last at the drawing buffer's size; false when one is still waiting or it could not. */
  start(): boolean;
  /** Never waits for the renderer. */
  poll(): NdiQueuedReadState;
  /** Size of the read waiting or ready. */
  readonly pendingWidth: number;
  readonly pendingHeight: number;
  /** Copies a ready read into `into` (pendingWidth x pendingHeight x 4 bytes) and ends it. */
  take(into: Uint8Array): void;
  /** Ends the waiting read without reading it. */
  discard(): void;
  /** Lets go of the copy, the fence and the context-loss listeners. */
  release(): void;
}

export type NdiAnyCanvasReader = NdiCanvasReader | NdiQueuedCanvasReader;

export function webglCanvasReader(canvas: HTMLCanvasElement): NdiAnyCanvasReader | null {
  let gl2: WebGL2RenderingContext | null = null;
  let gl1: WebGLRenderingContext | null = null;
  try {
    // A canvas whose context is WebGL 1 answers null to 'webgl2', and the other way round.
    gl2 = canvas.getContext('webgl2') as WebGL2RenderingContext | null;
    if (!gl2) gl1 = canvas.getContext('webgl') as WebGLRenderingContext | null;
  } catch {
    return null;
  }
  if (gl2) return queuedReader(canvas, gl2);
  return gl1 ? immediateReader(gl1) : null;
}

/** Reads the drawing buffer into `into`; the framebuffer binding is put back as it was. */
function readDrawingBuffer(gl: WebGLRenderingContext | WebGL2RenderingContext, target: number, binding: number, into: Uint8Array) {
  const bound = gl.getParameter(binding) as WebGLFramebuffer | null;
  if (bound) gl.bindFramebuffer(target, null);
  gl.readPixels(0, 0, gl.drawingBufferWidth, gl.drawingBufferHeight, gl.RGBA, gl.UNSIGNED_BYTE, into);
  if (bound) gl.bindFramebuffer(target, bound);
}

/** WebGL 1: readPixels at once. */
function immediateReader(gl: WebGLRenderingContext): NdiCanvasReader {
  return {
    queued: false,
    get width() {
      return gl.drawingBufferWidth;
    },
    get height() {
      return gl.drawingBufferHeight;
    },
    read(into) {
      readDrawingBuffer(gl, gl.FRAMEBUFFER, gl.FRAMEBUFFER_BINDING, into);
    },
    release() {},
  };
}

interface Copy {
  framebuffer: WebGLFramebuffer;
  renderbuffer: WebGLRenderbuffer;
  width: number;
  height: number;
  /** The renderer refused the copy (a drawing buffer of another format): the drawing buffer is read directly instead. */
  refused: boolean | null;
}

/**
 * WebGL 2: blitFramebuffer of the drawing buffer into a renderbuffer of our own, and a fence.
 * The 3D library keeps its own record of the framebuffers and the scissor test it set and
 * assumes no pixel-pack buffer is bound, so every binding and switch touched is put back exactly
 * as it was.
 */
function queuedReader(canvas: HTMLCanvasElement, gl: WebGL2RenderingContext): NdiQueuedCanvasReader {
  let copy: Copy | null = null;
  let pending: { sync: WebGLSync; width: number; height: number; ready: boolean } | null = null;

  // A lost context takes the copy and the fence with it; a restored one needs new ones.
  const forget = () => {
    copy = null;
    pending = null;
  };
  canvas.addEventListener('webglcontextlost', forget);
  canvas.addEventListener('webglcontextrestored', forget);

  const freeCopy = () => {
    if (!copy) return;
    gl.deleteFramebuffer(copy.framebuffer);
    gl.deleteRenderbuffer(copy.renderbuffer);
    copy = null;
  };

  /** The copy at the drawing buffer's size, made (again) when it has none or another size. */
  const copyOfSize = (width: number, height: number): Copy | null => {
    if (copy && copy.width === width && copy.height === height) return copy;
    freeCopy();
    const framebuffer = gl.createFramebuffer();
    const renderbuffer = gl.createRenderbuffer();
    if (!framebuffer || !renderbuffer) return null;
    const boundRenderbuffer = gl.getParameter(gl.RENDERBUFFER_BINDING) as WebGLRenderbuffer | null;
    gl.bindRenderbuffer(gl.RENDERBUFFER, renderbuffer);
    gl.renderbufferStorage(gl.RENDERBUFFER, gl.RGBA8, width, height);
    gl.bindRenderbuffer(gl.RENDERBUFFER, boundRenderbuffer);
    const boundDraw = gl.getParameter(gl.DRAW_FRAMEBUFFER_BINDING) as WebGLFramebuffer | null;
    gl.bindFramebuffer(gl.DRAW_FRAMEBUFFER, framebuffer);
    gl.framebufferRenderbuffer(gl.DRAW_FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.RENDERBUFFER, renderbuffer);
    gl.bindFramebuffer(gl.DRAW_FRAMEBUFFER, boundDraw);
    copy = { framebuffer, renderbuffer, width, height, refused: null };
    return copy;
  };

  const blitInto = (target: Copy) => {
    const boundRead = gl.getParameter(gl.READ_FRAMEBUFFER_BINDING) as WebGLFramebuffer | null;
    const boundDraw = gl.getParameter(gl.DRAW_FRAMEBUFFER_BINDING) as WebGLFramebuffer | null;
    // A blit is clipped by the scissor test.
    const scissor = gl.isEnabled(gl.SCISSOR_TEST);
    if (scissor) gl.disable(gl.SCISSOR_TEST);
    // The first copy tells whether the renderer takes it; an error left by others is not ours.
    if (target.refused === null) gl.getError();
    gl.bindFramebuffer(gl.READ_FRAMEBUFFER, null);
    gl.bindFramebuffer(gl.DRAW_FRAMEBUFFER, target.framebuffer);
    const { width, height } = target;
    gl.blitFramebuffer(0, 0, width, height, 0, 0, width, height, gl.COLOR_BUFFER_BIT, gl.NEAREST);
    if (target.refused === null) target.refused = gl.getError() !== gl.NO_ERROR;
    gl.bindFramebuffer(gl.READ_FRAMEBUFFER, boundRead);
    gl.bindFramebuffer(gl.DRAW_FRAMEBUFFER, boundDraw);
    if (scissor) gl.enable(gl.SCISSOR_TEST);
  };

  /** readPixels into client memory needs no pixel-pack buffer bound. */
  const withoutPackBuffer = (act: () => void) => {
    const bound = gl.getParameter(gl.PIXEL_PACK_BUFFER_BINDING) as WebGLBuffer | null;
    if (bound) gl.bindBuffer(gl.PIXEL_PACK_BUFFER, null);
    try {
      act();
    } finally {
      if (bound) gl.bindBuffer(gl.PIXEL_PACK_BUFFER, bound);
    }
  };

  const endPending = () => {
    if (pending) gl.deleteSync(pending.sync);
    pending = null;
  };

  return {
    queued: true,
    get pendingWidth() {
      return pending?.width ?? 0;
    },
    get pendingHeight() {
      return pending?.height ?? 0;
    },
    start() {
      if (pending || gl.isContextLost()) return false;
      const width = gl.drawingBufferWidth;
      const height = gl.drawingBufferHeight;
      if (width * height === 0) return false;
      const target = copyOfSize(width, height);
      if (!target) return false;
      if (!target.refused) blitInto(target);
      const sync = gl.fenceSync(gl.SYNC_GPU_COMMANDS_COMPLETE, 0);
      if (!sync) return false;
      // The fence must reach the renderer to ever be signalled.
      gl.flush();
      pending = { sync, width, height, ready: false };
      return true;
    },
    poll() {
      if (!pending) return 'idle';
      if (gl.isContextLost()) {
        forget();
        return 'idle';
      }
      if (!pending.ready) pending.ready = gl.getSyncParameter(pending.sync, gl.SYNC_STATUS) === gl.SIGNALED;
      return pending.ready ? 'ready' : 'waiting';
    },
    take(into) {
      const read = pending;
      const source = copy;
      if (!read?.ready || !source) throw new Error('no finished read');
      endPending();
      withoutPackBuffer(() => {
        if (source.refused) {
          // The picture drawn since is read, at the cost of waiting for the renderer.
          readDrawingBuffer(gl, gl.READ_FRAMEBUFFER, gl.READ_FRAMEBUFFER_BINDING, into);
          return;
        }
        const boundRead = gl.getParameter(gl.READ_FRAMEBUFFER_BINDING) as WebGLFramebuffer | null;
        gl.bindFramebuffer(gl.READ_FRAMEBUFFER, source.framebuffer);
        gl.readPixels(0, 0, read.width, read.height, gl.RGBA, gl.UNSIGNED_BYTE, into);
        gl.bindFramebuffer(gl.READ_FRAMEBUFFER, boundRead);
      });
    },
    discard() {
      if (!gl.isContextLost()) endPending();
      pending = null;
    },
    release() {
      canvas.removeEventListener('webglcontextlost', forget);
      canvas.removeEventListener('webglcontextrestored', forget);
      if (!gl.isContextLost()) {
        endPending();
        freeCopy();
      }
      forget();
    },
  };
}
