import { useCallback, useRef, useState, type MutableRefObject } from 'react';
import type { VisualizerParams } from '../visuals/visualizerParams';

export interface CameraInfo {
  deviceId: string;
  label: string;
}

export interface CameraList {
  cameras: CameraInfo[];
  camerasRef: MutableRefObject<CameraInfo[]>;
  refreshCameraList: () => Promise<void>;
  toggleWebcam: () => Promise<void>;
}

/**
 * The list of cameras, filled the first time the webcam is switched on: labels are only
 * readable after camera access was granted, so a short capture is opened to ask for it.
 */
export function useCameraList(
  paramsRef: MutableRefObject<VisualizerParams>,
  setParam: <K extends keyof VisualizerParams>(key: K, value: VisualizerParams[K]) => void,
): CameraList {
  const [cameras, setCameras] = useState<CameraInfo[]>([]);
  const camerasRef = useRef<CameraInfo[]>([]);

  const refreshCameraList = useCallback(async () => {
    let probe: MediaStream | null = null;
    try {
      probe = await navigator.mediaDevices.getUserMedia({ video: true });
      const devices = await navigator.mediaDevices.enumerateDevices();
      const found = devices
        .filter((d) => d.kind === 'videoinput')
        .map((d) => ({ deviceId: d.deviceId, label: d.label }));
      camerasRef.current = found;
      setCameras(found);
      if (found.length > 0 && paramsRef.current.webcamDeviceId === '') setParam('webcamDeviceId', found[0].deviceId);
    } catch {
      // no permission or no device facility: the list stays as it was
    } finally {
      // The probe only unlocks the labels; leaving it open would keep the camera on.
      probe?.getTracks().forEach((track) => track.stop());
    }
  }, [paramsRef, setParam]);

  const toggleWebcam = useCallback(async () => {
    const wasEnabled = paramsRef.current.webcamEnabled;
    if (!wasEnabled) await refreshCameraList();
    setParam('webcamEnabled', !wasEnabled);
  }, [paramsRef, refreshCameraList, setParam]);

  return { cameras, camerasRef, refreshCameraList, toggleWebcam };
}
