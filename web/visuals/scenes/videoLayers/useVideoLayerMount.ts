import { useEffect, useMemo } from 'react';
import { DoubleSide, NormalBlending, PlaneGeometry } from 'three';
import { VideoOverlayMaterial } from '../../materials/videoOverlayMaterial';

/**
 * The unit plane and overlay material of a video layer: seen from both sides, blended over the
 * scene without writing or testing depth (the layer's placement may turn the test on), and
 * disposed with the layer. `opacity` is what the material shows before its first frame.
 */
export function useVideoLayerMount(opacity?: number) {
  const geometry = useMemo(() => new PlaneGeometry(1, 1), []);
  const material = useMemo(() => {
    const m = new VideoOverlayMaterial();
    m.transparent = true;
    m.depthWrite = false;
    m.depthTest = false;
    m.blending = NormalBlending;
    m.side = DoubleSide;
    if (opacity !== undefined) m.opacity = opacity;
    return m;
    // Made once per mount: later opacities are the frame callback's to set.
  }, []);
  useEffect(
    () => () => {
      geometry.dispose();
      material.dispose();
    },
    [geometry, material],
  );
  return { geometry, material };
}
