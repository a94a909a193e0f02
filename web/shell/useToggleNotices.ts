import { useEffect, useRef } from 'react';
import type { VisualizerParams } from '../visuals/visualizerParams';
import { playPausedVideos } from './nudgePausedVideos';

type SwitchKey = 'energyZoom' | 'cameraRotateAroundVideo' | 'holographicEnabled' | 'pulseEnabled' | 'bounce';

export const HOLOGRAPHIC_VIDEO_NUDGE_MS = 100;

/**
 * Raises "<Name>: ON/OFF" whenever one of five switches changes after the first render.
 * Each watcher remembers the value it last saw rather than a bare first-run flag, so the
 * development double-run of effects raises nothing.
 */
function useSwitchNotice(
  key: SwitchKey,
  label: string,
  value: boolean,
  notify: (text: string) => void,
  onChange?: () => void,
): void {
  const seen = useRef<boolean | null>(null);
  const onChangeRef = useRef(onChange);
  onChangeRef.current = onChange;
  useEffect(() => {
    if (seen.current === null) {
      seen.current = value;
      return;
    }
    if (seen.current === value) return;
    seen.current = value;
    notify(`${label}: ${value ? 'ON' : 'OFF'}`);
    onChangeRef.current?.();
  }, [key, label, value, notify]);
}

export function useToggleNotices(
  params: VisualizerParams,
  notify: (text: string) => void,
  videoPaused: () => boolean,
): void {
  const nudgeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (nudgeTimer.current) clearTimeout(nudgeTimer.current);
    },
    [],
  );
  const afterHolographic = () => {
    if (nudgeTimer.current) clearTimeout(nudgeTimer.current);
    nudgeTimer.current = setTimeout(() => playPausedVideos(videoPaused), HOLOGRAPHIC_VIDEO_NUDGE_MS);
  };
  useSwitchNotice('energyZoom', 'Energy Zoom', params.energyZoom, notify);
  useSwitchNotice('cameraRotateAroundVideo', 'Camera Rotate', params.cameraRotateAroundVideo, notify);
  useSwitchNotice('holographicEnabled', 'Holographic', params.holographicEnabled, notify, afterHolographic);
  useSwitchNotice('pulseEnabled', 'Beat Pulse', params.pulseEnabled, notify);
  useSwitchNotice('bounce', 'Bounce', params.bounce, notify);
}
