import { useRef } from 'react';
import type { PerspectiveCamera } from 'three';
import { useBeatEnvelopes, useKick, useNrgSnapshot } from '../../audio/audioEngineHooks';
import type { VisualizerParams } from '../visualizerParams';
import { createCameraRigState, stepCameraRig, type CameraRigInput, type CameraRigOutput } from './cameraRigStep';
import { setOrbitCentre } from './orbitCentre';
import { useSceneFrame } from './useSceneFrame';

export interface CameraRigProps {
  params: VisualizerParams;
}

/** Moves the camera with the music in every mode but those that own the camera. */
export function CameraRig({ params }: CameraRigProps) {
  const paramsRef = useRef(params);
  paramsRef.current = params;
  const nrg = useNrgSnapshot();
  const kick = useKick();
  const beat = useBeatEnvelopes();
  const state = useRef(createCameraRigState(params.videoXPosition, params.videoYPosition, params.videoZPosition));
  // Reused every frame: the rig allocates nothing while running.
  const input = useRef<CameraRigInput>({
    shaderMode: '',
    pulseEnabled: false,
    energyZoom: false,
    cameraRotateAroundVideo: false,
    hasVideo: false,
    videoX: 0,
    videoY: 0,
    videoZ: 0,
    bass: 0,
    mid: 0,
    high: 0,
    energy: 0,
    kickHit: false,
    kickIntensity: 0,
    clickEnvelope: 0,
    estimatedBPM: 0,
    t: 0,
    nowMs: 0,
    dt: 0,
    random: Math.random,
  });
  const out = useRef<CameraRigOutput>({ fov: 60, place: false, x: 0, y: 0, z: 0, lookX: 0, lookY: 0, lookZ: 0 });

  useSceneFrame(({ camera, clock }, dt) => {
    const p = paramsRef.current;
    const levels = nrg.current.nrg;
    const i = input.current;
    i.shaderMode = p.shaderMode;
    i.pulseEnabled = p.pulseEnabled;
    i.energyZoom = p.energyZoom;
    i.cameraRotateAroundVideo = p.cameraRotateAroundVideo;
    i.hasVideo = !!p.videoUrl;
    i.videoX = p.videoXPosition;
    i.videoY = p.videoYPosition;
    i.videoZ = p.videoZPosition;
    i.bass = levels.bass;
    i.mid = levels.mid;
    i.high = levels.high;
    i.energy = levels.energy;
    i.kickHit = kick.hit;
    i.kickIntensity = kick.intensity;
    i.clickEnvelope = beat.clickEnvelope;
    i.estimatedBPM = beat.estimatedBPM;
    i.t = clock.elapsedTime;
    i.nowMs = performance.now();
    i.dt = dt;

    const cam = camera as PerspectiveCamera;
    const o = out.current;
    o.x = cam.position.x;
    o.y = cam.position.y;
    o.z = cam.position.z;
    stepCameraRig(state.current, i, cam.fov, o);
    cam.fov = o.fov;
    cam.updateProjectionMatrix();
    if (o.place) {
      cam.position.set(o.x, o.y, o.z);
      cam.lookAt(o.lookX, o.lookY, o.lookZ);
      setOrbitCentre(cam, o.lookX, o.lookY, o.lookZ);
    }
  });
  return null;
}
