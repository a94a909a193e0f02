// Web Worker: turns each transferred bitmap into NDI pixels (see NdiCaptureWorkerCore).
import { NdiCaptureWorkerCore } from './ndiCaptureWorkerCore';
import type { NdiFromWorker, NdiToWorker } from './ndiTypes';

const scope = self as unknown as {
  postMessage(message: NdiFromWorker, transfer?: Transferable[]): void;
  onmessage: ((event: MessageEvent<NdiToWorker>) => void) | null;
};

const core = new NdiCaptureWorkerCore({
  post: (message, transfer) => scope.postMessage(message, transfer ?? []),
  createCanvas: (width, height) => new OffscreenCanvas(width, height),
  now: () => performance.now(),
});

scope.onmessage = (event) => core.handle(event.data);
