import { useEffect, useRef, type RefObject } from 'react';
import { LinearFilter, SRGBColorSpace, VideoTexture, type Texture } from 'three';

export interface WebcamPicture {
  video: HTMLVideoElement | null;
  texture: VideoTexture | null;
}

const READY_EVENTS = ['loadedmetadata', 'loadeddata', 'canplay', 'playing'] as const;
const READY_POLL_MS = 100;
const READY_POLL_LIMIT_MS = 5000;

function makeWebcamTexture(video: HTMLVideoElement): VideoTexture {
  const texture = new VideoTexture(video);
  texture.generateMipmaps = false;
  texture.minFilter = LinearFilter;
  texture.magFilter = LinearFilter;
  texture.colorSpace = SRGBColorSpace;
  return texture;
}

/**
 * Opens webcam `deviceId` while `enabled` and makes a texture of it once it has pictures,
 * reported through `onTexture`. Whenever the camera is let go (switched off, another device,
 * unmount) the stream stops and null is reported before the texture is disposed, so no scene
 * goes on drawing a disposed texture. A refused or missing camera reports nothing.
 */
export function useWebcamTexture(
  enabled: boolean,
  deviceId: string,
  onTexture: (texture: Texture | null) => void,
): RefObject<WebcamPicture> {
  const picture = useRef<WebcamPicture>({ video: null, texture: null });
  const report = useRef(onTexture);
  report.current = onTexture;

  useEffect(() => {
    const current = picture.current;
    if (!enabled || !deviceId || !navigator.mediaDevices?.getUserMedia) {
      report.current(null);
      return;
    }
    let superseded = false;
    let stream: MediaStream | null = null;
    let poll: ReturnType<typeof setInterval> | null = null;
    const video = document.createElement('video');
    video.muted = true;
    video.playsInline = true;
    video.autoplay = true;
    video.disablePictureInPicture = true;
    (video as HTMLVideoElement & { disableRemotePlayback: boolean }).disableRemotePlayback = true;

    const stopPolling = () => {
      if (poll !== null) clearInterval(poll);
      poll = null;
    };
    const checkReady = () => {
      if (superseded || current.texture) return;
      if (video.readyState >= 2 && video.videoWidth > 0 && video.videoHeight > 0) {
        current.texture = makeWebcamTexture(video);
        report.current(current.texture);
        stopPolling();
      }
    };
    const onMetadata = () => void Promise.resolve(video.play()).catch(() => undefined);

    navigator.mediaDevices
      .getUserMedia({ video: { deviceId: { exact: deviceId }, width: { ideal: 1280 }, height: { ideal: 720 } } })
      .then((s) => {
        if (superseded) {
          for (const t of s.getTracks()) t.stop();
          return;
        }
        stream = s;
        current.video = video;
        video.addEventListener('loadedmetadata', onMetadata);
        for (const e of READY_EVENTS) video.addEventListener(e, checkReady);
        video.srcObject = s;
        const started = performance.now();
        poll = setInterval(() => {
          checkReady();
          if (performance.now() - started > READY_POLL_LIMIT_MS) stopPolling();
        }, READY_POLL_MS);
      })
      .catch(() => undefined);

    return () => {
      superseded = true;
      stopPolling();
      if (stream) for (const t of stream.getTracks()) t.stop();
      video.removeEventListener('loadedmetadata', onMetadata);
      for (const e of READY_EVENTS) video.removeEventListener(e, checkReady);
      video.srcObject = null;
      const texture = current.texture;
      current.texture = null;
      current.video = null;
      if (texture) {
        report.current(null);
        texture.dispose();
      }
    };
  }, [enabled, deviceId]);

  return picture;
}
