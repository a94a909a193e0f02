// Opens every camera for the ring. Each camera gets a few seconds to show its first picture;
// one that does not is left out, so a dead camera never holds up the others. The stream opened
// only to get camera access (device labels and ids) is stopped once the devices are listed.

export const CAMERA_PICTURE_TIMEOUT_MS = 5000;

export interface CameraVideo {
  muted: boolean;
  playsInline: boolean;
  autoplay: boolean;
  srcObject: MediaProvider | null;
  readonly readyState: number;
  readonly videoWidth: number;
  play(): Promise<void> | void;
}

export interface CameraDeps {
  getUserMedia(constraints: MediaStreamConstraints): Promise<MediaStream>;
  enumerateDevices(): Promise<Pick<MediaDeviceInfo, 'deviceId' | 'kind'>[]>;
  createVideo(): CameraVideo;
  /** Resolves at the next check: the next animation frame, or a short pause if frames stall. */
  nextCheck(): Promise<void>;
  /** A real-time clock in milliseconds. */
  now(): number;
}

export interface OpenCamera {
  deviceId: string;
  video: CameraVideo;
  stream: MediaStream;
}

export function stopStream(stream: MediaStream): void {
  for (const track of stream.getTracks()) track.stop();
}

/** Stops a camera's stream and detaches its element. */
export function closeCamera(camera: Pick<OpenCamera, 'video' | 'stream'>): void {
  stopStream(camera.stream);
  camera.video.srcObject = null;
}

async function openOne(deps: CameraDeps, deviceId: string, cancelled: () => boolean): Promise<OpenCamera | null> {
  let stream: MediaStream;
  try {
    stream = await deps.getUserMedia({ video: { deviceId: { exact: deviceId }, width: { ideal: 640 }, height: { ideal: 480 } } });
  } catch {
    return null;
  }
  const video = deps.createVideo();
  video.muted = true;
  video.playsInline = true;
  video.autoplay = true;
  video.srcObject = stream;
  try {
    await Promise.resolve(video.play()).catch(() => undefined);
  } catch {
    // A refused play leaves autoplay to start the picture.
  }
  const deadline = deps.now() + CAMERA_PICTURE_TIMEOUT_MS;
  while (!(video.readyState >= 2 && video.videoWidth > 0)) {
    if (cancelled() || deps.now() >= deadline) {
      closeCamera({ video, stream });
      return null;
    }
    await deps.nextCheck();
  }
  if (cancelled()) {
    closeCamera({ video, stream });
    return null;
  }
  return { deviceId, video, stream };
}

/** Every camera that shows a picture, in the order the system lists them; [] when cancelled. */
export async function openCameras(deps: CameraDeps, cancelled: () => boolean): Promise<OpenCamera[]> {
  let access: MediaStream;
  try {
    access = await deps.getUserMedia({ video: true });
  } catch {
    return [];
  }
  let inputs: string[];
  try {
    const devices = await deps.enumerateDevices();
    inputs = devices.filter((d) => d.kind === 'videoinput').map((d) => d.deviceId);
  } catch {
    inputs = [];
  } finally {
    stopStream(access);
  }
  if (cancelled()) return [];
  const opened = await Promise.all(inputs.map((id) => openOne(deps, id, cancelled)));
  const cameras = opened.filter((c): c is OpenCamera => c !== null);
  if (cancelled()) {
    for (const c of cameras) closeCamera(c);
    return [];
  }
  return cameras;
}

/** The page's own media devices, checked once per animation frame. */
export function browserCameraDeps(): CameraDeps | null {
  const media = typeof navigator !== 'undefined' ? navigator.mediaDevices : undefined;
  if (!media?.getUserMedia || !media.enumerateDevices) return null;
  return {
    getUserMedia: (c) => media.getUserMedia(c),
    enumerateDevices: () => media.enumerateDevices(),
    createVideo: () => document.createElement('video'),
    nextCheck: () =>
      new Promise<void>((resolve) => {
        const timer = setTimeout(resolve, 50);
        requestAnimationFrame(() => {
          clearTimeout(timer);
          resolve();
        });
      }),
    now: () => Date.now(),
  };
}
