// Web Worker: turns each captured picture into an NDI frame and sends it to the frame server on
// its own socket (see NdiCaptureWorkerCore).
import bebasNeueUrl from '@fontsource/bebas-neue/files/bebas-neue-latin-400-normal.woff2?url';
import { NdiCaptureWorkerCore } from './ndiCaptureWorkerCore';
import type { NdiFromWorker, NdiToWorker } from './ndiTypes';

const scope = self as unknown as {
  postMessage(message: NdiFromWorker, transfer?: Transferable[]): void;
  onmessage: ((event: MessageEvent<NdiToWorker>) => void) | null;
  fonts?: FontFaceSet;
};

const core = new NdiCaptureWorkerCore({
  post: (message, transfer) => scope.postMessage(message, transfer ?? []),
  createCanvas: (width, height) => new OffscreenCanvas(width, height),
  createSocket: (url) => new WebSocket(url),
  now: () => performance.now(),
});

scope.onmessage = (event) => core.handle(event.data);

// The title's face, from the application's own files: a worker sees no page stylesheet. An
// overlay drawn before it arrived is drawn again with it; without it the fallbacks apply.
if (scope.fonts && typeof FontFace === 'function') {
  new FontFace('Bebas Neue', `url(${bebasNeueUrl})`).load().then(
    (face) => {
      scope.fonts!.add(face);
      core.redrawOverlay();
    },
    () => {},
  );
}
