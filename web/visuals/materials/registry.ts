import { extend } from '@react-three/fiber';
import { FloorCymaticMaterial } from './floorCymaticMaterial';
import { ImageBackgroundMaterial } from './imageBackgroundMaterial';
import { RedParticleMaterial } from './redParticleMaterial';
import { SnowflakeMaterial } from './snowflakeMaterial';
import { SphereMaterial } from './sphereMaterial';
import { SpiralMaterial } from './spiralMaterial';
import { TunnelDiscMaterial } from './tunnelDiscMaterial';
import { TunnelTubeMaterial } from './tunnelTubeMaterial';
import { VideoOverlayMaterial } from './videoOverlayMaterial';
import { VortexMaterial } from './vortexMaterial';
import { VortexVideoSphereMaterial } from './vortexVideoSphereMaterial';
import { WallCymaticMaterial } from './wallCymaticMaterial';

/**
 * Every registered shader material by name. Each becomes an element of the scene library
 * named after it with a lower-case first letter (`floorCymaticMaterial`). To add one: a
 * file that calls `defineMaterial` and declares its element, then one line here.
 */
export const registeredMaterials = {
  SnowflakeMaterial,
  RedParticleMaterial,
  SpiralMaterial,
  VortexMaterial,
  SphereMaterial,
  VideoOverlayMaterial,
  ImageBackgroundMaterial,
  FloorCymaticMaterial,
  WallCymaticMaterial,
  TunnelTubeMaterial,
  TunnelDiscMaterial,
  VortexVideoSphereMaterial,
};

extend(registeredMaterials);
