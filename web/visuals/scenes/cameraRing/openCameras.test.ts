import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CAMERA_PICTURE_TIMEOUT_MS, openCameras, type CameraDeps, type CameraVideo } from './openCameras';

interface FakeStream {
  id: string;
  stopped: boolean;
  getTracks(): { stop(): void }[];
}

function fakeStream(id: string): FakeStream {
  const s: FakeStream = {
    id,
    stopped: false,
    getTracks: () => [{ stop: () => (s.stopped = true) }],
  };
  return s;
}

/** Cameras by id, each with the time (ms) its first picture arrives, or null for never. */
function setUp(pictureAt: Record<string, number | null>, { refuse = [] as string[], deviceList = Object.keys(pictureAt) } = {}) {
  const streams: FakeStream[] = [];
  const videos: (CameraVideo & { stream?: FakeStream })[] = [];
  const deps: CameraDeps = {
    getUserMedia: async (c) => {
      const v = c.video;
      const id = typeof v === 'object' && v !== null && 'deviceId' in v ? (v.deviceId as { exact: string }).exact : 'access';
      if (refuse.includes(id)) throw new Error('NotReadableError');
      const s = fakeStream(id);
      streams.push(s);
      return s as unknown as MediaStream;
    },
    enumerateDevices: async () => [{ deviceId: 'mic', kind: 'audioinput' as MediaDeviceKind }, ...deviceList.map((deviceId) => ({ deviceId, kind: 'videoinput' as MediaDeviceKind }))],
    createVideo: () => {
      const video = {
        muted: false,
        playsInline: false,
        autoplay: false,
        srcObject: null as MediaProvider | null,
        play: async () => undefined,
        get readyState() {
          const id = (video.srcObject as unknown as FakeStream | null)?.id;
          const at = id ? pictureAt[id] : null;
          return at !== null && at !== undefined && Date.now() >= at ? 4 : 0;
        },
        get videoWidth() {
          return video.readyState >= 2 ? 640 : 0;
        },
      };
      videos.push(video);
      return video;
    },
    nextCheck: () => new Promise((r) => setTimeout(r, 16)),
    now: () => Date.now(),
  };
  return { deps, streams, videos };
}

describe('opening the ring cameras', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(0);
  });
  afterEach(() => vi.useRealTimers());

  it('leaves out a camera that shows no picture within 5 s and keeps the others in order', async () => {
    const { deps, streams } = setUp({ a: 200, dead: null, b: 4900 });
    const done = openCameras(deps, () => false);
    await vi.advanceTimersByTimeAsync(CAMERA_PICTURE_TIMEOUT_MS + 100);
    const cameras = await done;
    expect(cameras.map((c) => c.deviceId)).toEqual(['a', 'b']);
    const byId = Object.fromEntries(streams.map((s) => [s.id, s]));
    expect(byId.dead.stopped).toBe(true);
    expect(byId.a.stopped).toBe(false);
    // The dead camera held nobody up: the whole opening took one time limit, not one per camera.
    expect(Date.now()).toBeLessThanOrEqual(CAMERA_PICTURE_TIMEOUT_MS + 100);
  });

  it('stops the stream opened for camera access once the devices are listed', async () => {
    const { deps, streams } = setUp({ a: 0 });
    const done = openCameras(deps, () => false);
    await vi.advanceTimersByTimeAsync(100);
    await done;
    expect(streams.find((s) => s.id === 'access')?.stopped).toBe(true);
  });

  it('skips a camera that cannot be opened', async () => {
    const { deps } = setUp({ a: 0, busy: 0, b: 0 }, { refuse: ['busy'] });
    const done = openCameras(deps, () => false);
    await vi.advanceTimersByTimeAsync(100);
    expect((await done).map((c) => c.deviceId)).toEqual(['a', 'b']);
  });

  it('gives an empty ring when camera access is refused', async () => {
    const { deps } = setUp({ a: 0 }, { refuse: ['access'] });
    expect(await openCameras(deps, () => false)).toEqual([]);
  });

  it('stops every stream when cancelled while cameras are opening', async () => {
    const { deps, streams, videos } = setUp({ a: 0, slow: 3000 });
    let cancelled = false;
    const done = openCameras(deps, () => cancelled);
    await vi.advanceTimersByTimeAsync(1000);
    cancelled = true;
    await vi.advanceTimersByTimeAsync(100);
    expect(await done).toEqual([]);
    expect(streams.map((s) => [s.id, s.stopped])).toEqual([
      ['access', true],
      ['a', true],
      ['slow', true],
    ]);
    expect(videos.every((v) => v.srcObject === null)).toBe(true);
  });
});
