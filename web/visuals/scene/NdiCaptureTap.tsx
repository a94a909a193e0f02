import { useRef } from 'react';
import { useFrame } from '@react-three/fiber';

export interface NdiCaptureTapProps {
  onCapture: () => void;
}

/** Hands every frame to the capture; runs before the draw, so it sees the previous frame. */
export function NdiCaptureTap({ onCapture }: NdiCaptureTapProps) {
  const capture = useRef(onCapture);
  capture.current = onCapture;
  useFrame(() => capture.current());
  return null;
}
