import { useEffect, useMemo, useRef, useState } from 'react';
import { useFrame } from '@react-three/fiber';
import { DoubleSide, LinearFilter, NormalBlending, PlaneGeometry, SRGBColorSpace, TextureLoader, type Mesh, type Texture } from 'three';
import { useNrgSnapshot } from '../../../audio/audioEngineHooks';
import { ImageBackgroundMaterial } from '../../materials/imageBackgroundMaterial';
import type { VisualizerParams } from '../../visualizerParams';
import { placeBehindOrbitCentre } from '../../scene/backdropPlacement';
import { orbitCentreOf } from '../../scene/orbitCentre';
import { Precompiled } from '../../scene/Precompiled';

/** How far behind the orbit's centre the picture stands, and its height. */
const DISTANCE = 15;
const HEIGHT = 0;

export interface ImageBackdropProps {
  params: VisualizerParams;
  imageUrl: string;
}

/** The theme's picture on a plane behind the scene as the camera sees it, bent by the music. */
export function ImageBackdrop({ params, imageUrl }: ImageBackdropProps) {
  const paramsRef = useRef(params);
  paramsRef.current = params;
  const nrg = useNrgSnapshot();
  const [texture, setTexture] = useState<Texture | null>(null);
  const mesh = useRef<Mesh>(null);

  const geometry = useMemo(() => new PlaneGeometry(30, 30, 1, 1), []);
  const material = useMemo(() => {
    const m = new ImageBackgroundMaterial();
    m.transparent = true;
    m.depthWrite = false;
    m.depthTest = true;
    m.side = DoubleSide;
    m.blending = NormalBlending;
    return m;
  }, []);
  useEffect(() => {
    const placeholder = material.uTexture;
    return () => {
      geometry.dispose();
      material.dispose();
      placeholder.dispose();
    };
  }, [geometry, material]);

  useEffect(() => {
    let current: Texture | null = null;
    let live = true;
    new TextureLoader().load(
      imageUrl,
      (t) => {
        if (!live) {
          t.dispose();
          return;
        }
        t.colorSpace = SRGBColorSpace;
        t.minFilter = LinearFilter;
        t.magFilter = LinearFilter;
        t.generateMipmaps = false;
        current = t;
        material.uTexture = t;
        setTexture(t);
      },
      undefined,
      // A picture that cannot be loaded leaves the backdrop out.
      () => live && setTexture(null),
    );
    return () => {
      live = false;
      setTexture(null);
      current?.dispose();
    };
  }, [imageUrl, material]);

  useFrame(({ camera, clock }) => {
    if (!texture) return;
    if (mesh.current) placeBehindOrbitCentre(mesh.current, camera.position, orbitCentreOf(camera), DISTANCE, HEIGHT);
    const levels = nrg.current.nrg;
    material.uTime = clock.elapsedTime;
    material.uAudioData = levels.energy;
    material.uBass = levels.bass;
    material.uMid = levels.mid;
    material.uHigh = levels.high;
    material.uDistortionStrength = paramsRef.current.frequencyScale;
  });

  if (!texture) return null;
  return (
    <Precompiled>
      <mesh ref={mesh} geometry={geometry} material={material} position={[0, HEIGHT, -DISTANCE]} renderOrder={-2000} />
    </Precompiled>
  );
}
