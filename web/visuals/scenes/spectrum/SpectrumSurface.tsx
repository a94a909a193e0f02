import { useEffect, useMemo, useRef } from 'react';
import { AdditiveBlending, DoubleSide, PlaneGeometry, type Mesh } from 'three';
import { useNrgSnapshot } from '../../../audio/audioEngineHooks';
import type { AudioState } from '../../../audio/types';
import { FloorCymaticMaterial } from '../../materials/floorCymaticMaterial';
import { WallCymaticMaterial } from '../../materials/wallCymaticMaterial';
import { geometryDetailFor, QualityPresets } from '../../qualityPresets';
import type { VisualizerParams } from '../../visualizerParams';
import { createSpectrumHistory, stepSpectrumHistory } from './spectrumHistory';
import { createSurfaceMotion, stepSurfaceMotion } from './surfaceMotion';
import { useSceneFrame } from '../../scene/useSceneFrame';
import { placeBehindOrbitCentre } from '../../scene/backdropPlacement';
import { orbitCentreOf } from '../../scene/orbitCentre';
import { Precompiled } from '../../scene/Precompiled';

export interface SpectrumSurfaceProps {
  params: VisualizerParams;
  audioState: AudioState | null;
}

interface SurfaceLayout {
  /** Plane size per unit of `cymaticWidth`. */
  width: number;
  height: number;
  segments: (level: string) => [number, number];
  position: [number, number, number];
  rotation: [number, number, number];
  /** Stands this far behind the orbit's centre as seen from the camera, at `position`'s height. */
  behindCentre?: number;
  depthWrite: boolean;
  makeMaterial: () => InstanceType<typeof FloorCymaticMaterial> | InstanceType<typeof WallCymaticMaterial>;
}

const FLOOR: SurfaceLayout = {
  width: 80,
  height: 60,
  segments: (level) => {
    const d = geometryDetailFor(level).floor;
    return [d.width, d.depth];
  },
  position: [0, -3, -6],
  rotation: [-0.36 * Math.PI, 0, 0],
  depthWrite: true,
  makeMaterial: () => new FloorCymaticMaterial(),
};

const WALL: SurfaceLayout = {
  width: 30,
  height: 18,
  segments: (level) => {
    const d = geometryDetailFor(level).wall;
    return [d.width, d.height];
  },
  position: [0, 2, -25],
  rotation: [0, 0, 0],
  behindCentre: 25,
  depthWrite: false,
  makeMaterial: () => new WallCymaticMaterial(),
};

/** The recent spectrum as a landscape: one shared mechanism for the floor and the wall. */
function SpectrumSurface({ params, audioState, layout }: SpectrumSurfaceProps & { layout: SurfaceLayout }) {
  const paramsRef = useRef(params);
  paramsRef.current = params;
  const audioRef = useRef(audioState);
  audioRef.current = audioState;
  const nrg = useNrgSnapshot();
  const mesh = useRef<Mesh>(null);

  const material = useMemo(() => {
    const m = layout.makeMaterial();
    m.transparent = true;
    m.depthWrite = layout.depthWrite;
    m.depthTest = true;
    m.side = DoubleSide;
    m.blending = AdditiveBlending;
    return m;
  }, [layout]);
  const history = useMemo(() => createSpectrumHistory(), []);
  useEffect(() => {
    const placeholder = material.uHistoryTexture;
    material.uHistoryTexture = history.texture;
    return () => {
      material.dispose();
      placeholder.dispose();
      history.texture.dispose();
    };
  }, [material, history]);

  const width = params.cymaticWidth;
  const level = QualityPresets[params.performancePreset]?.geometryDetail ?? 'medium';
  const built = useMemo(() => {
    const [sx, sy] = layout.segments(level);
    return { geometry: new PlaneGeometry(layout.width * width, layout.height * width, sx, sy), width };
  }, [layout, width, level]);
  useEffect(() => () => built.geometry.dispose(), [built]);
  const builtRef = useRef(built);
  builtRef.current = built;

  const state = useRef({
    motion: createSurfaceMotion(params.cymaticVisibility, params.cymaticWidth),
    palette: ['', '', ''],
  });

  useSceneFrame(({ camera, clock }, dt) => {
    // Placed in every frame, with or without audio: the camera moves either way.
    if (layout.behindCentre !== undefined && mesh.current) {
      placeBehindOrbitCentre(mesh.current, camera.position, orbitCentreOf(camera), layout.behindCentre, layout.position[1]);
    }
    const a = audioRef.current;
    if (!a?.analyser || !a.dataArray) return;
    const p = paramsRef.current;
    const s = state.current;
    const scale = stepSurfaceMotion(s.motion, p.cymaticVisibility, p.cymaticWidth, p.cymaticScale, builtRef.current.width, dt);
    mesh.current?.scale.setScalar(scale);

    stepSpectrumHistory(history, a.dataArray, p.audioSensitivity);

    material.uTime = clock.elapsedTime;
    material.uAudioData = nrg.current.nrg.energy;
    material.uFrequencyScale = p.frequencyScale;
    material.uOpacity = s.motion.opacity.value;
    const { primary, secondary, accent } = p.colorPalette;
    if (primary !== s.palette[0]) {
      material.uColorPrimary.set(primary);
      s.palette[0] = primary;
    }
    if (secondary !== s.palette[1]) {
      material.uColorSecondary.set(secondary);
      s.palette[1] = secondary;
    }
    if (accent !== s.palette[2]) {
      material.uColorAccent.set(accent);
      s.palette[2] = accent;
    }
  });

  return (
    <Precompiled>
      <mesh
        ref={mesh}
        geometry={built.geometry}
        material={material}
        position={layout.position}
        rotation={layout.rotation}
        renderOrder={params.layerOrder.cymatic}
        frustumCulled={false}
      />
    </Precompiled>
  );
}

/** The spectrum history lying as a tilted floor in front of the camera. */
export function SpectrumFloor(props: SpectrumSurfaceProps) {
  return <SpectrumSurface {...props} layout={FLOOR} />;
}

/** The spectrum history standing as a wall behind the scene as the camera sees it. */
export function SpectrumWall(props: SpectrumSurfaceProps) {
  return <SpectrumSurface {...props} layout={WALL} />;
}
