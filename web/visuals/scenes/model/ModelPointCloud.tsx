import { useEffect, useMemo, useRef } from 'react';
import { useLoader } from '@react-three/fiber';
import { AdditiveBlending, BufferAttribute, BufferGeometry, Mesh, type Object3D, type Points } from 'three';
import { GLTFLoader } from 'three/examples/jsm/loaders/GLTFLoader.js';
import { useNrgSnapshot } from '../../../audio/audioEngineHooks';
import { RedParticleMaterial } from '../../materials/redParticleMaterial';
import { advanceSpring } from '../../scene/spring';
import type { VisualizerParams } from '../../visualizerParams';
import { createModelPulse, modelPathPosition, modelPointPositions, stepModelPulse } from './modelPoints';
import { useSceneFrame } from '../../scene/useSceneFrame';
import { Precompiled } from '../../scene/Precompiled';

export interface ModelPointCloudProps {
  url: string;
  scale: number;
  params: VisualizerParams;
}

function firstMesh(root: Object3D): Mesh | null {
  if (root instanceof Mesh) return root;
  for (const child of root.children) {
    const found = firstMesh(child);
    if (found) return found;
  }
  return null;
}

const DEG = Math.PI / 180;

/**
 * The loaded model as a cloud of glowing points (every fourth vertex of its first mesh),
 * circling the scene and pulsing on every fourth rising bass step. Suspends while loading;
 * a model that cannot be loaded throws to the scene root's model boundary.
 */
export function ModelPointCloud({ url, scale, params }: ModelPointCloudProps) {
  const gltf = useLoader(GLTFLoader, url);
  const paramsRef = useRef(params);
  paramsRef.current = params;
  const scaleRef = useRef(scale);
  scaleRef.current = scale;
  const nrg = useNrgSnapshot();
  const points = useRef<Points>(null);
  const state = useRef({ opacity: { value: params.modelVisibility, velocity: 0 }, pulse: createModelPulse() });

  const geometry = useMemo(() => {
    const mesh = firstMesh(gltf.scene);
    const position = mesh?.geometry.getAttribute('position');
    if (!position) return null;
    const raw = new Float32Array(position.count * 3);
    for (let i = 0; i < position.count; i++) {
      raw[3 * i] = position.getX(i);
      raw[3 * i + 1] = position.getY(i);
      raw[3 * i + 2] = position.getZ(i);
    }
    const positions = modelPointPositions(raw);
    const count = positions.length / 3;
    const aRandom = new Float32Array(count);
    for (let i = 0; i < count; i++) aRandom[i] = Math.random();
    const g = new BufferGeometry();
    g.setAttribute('position', new BufferAttribute(positions, 3));
    g.setAttribute('aRandom', new BufferAttribute(aRandom, 1));
    return g;
  }, [gltf]);
  useEffect(() => () => geometry?.dispose(), [geometry]);

  const material = useMemo(() => {
    const m = new RedParticleMaterial();
    m.transparent = true;
    m.depthWrite = false;
    m.depthTest = false;
    m.blending = AdditiveBlending;
    return m;
  }, []);
  useEffect(() => () => material.dispose(), [material]);

  useSceneFrame(({ clock }, dt) => {
    const p = paramsRef.current;
    const s = state.current;
    const t = clock.elapsedTime;
    advanceSpring(s.opacity, p.modelVisibility, 60, 8, dt);
    s.opacity.value = Math.min(1, Math.max(0, s.opacity.value));
    stepModelPulse(s.pulse, nrg.current.nrg.bass, p.energyZoom, dt);
    const u = material.uniforms;
    u.uTime.value = t;
    u.uAudioData.value = s.pulse.pulse;
    u.uScale.value = scaleRef.current;
    u.uOpacity.value = s.opacity.value;
    const obj = points.current;
    if (!obj) return;
    modelPathPosition(t, p.modelXPosition, p.modelYPosition, p.modelZPosition, p.shaderMode === 'tunnel', obj.position);
    obj.rotation.set(p.modelRotationX * DEG, p.modelRotationY * DEG + 0.1 * t, p.modelRotationZ * DEG);
  });

  if (!geometry) return null;
  return (
    <Precompiled watch={geometry}>
      <points ref={points} geometry={geometry} material={material} renderOrder={params.layerOrder.model} />
    </Precompiled>
  );
}
