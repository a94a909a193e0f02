import { DataTexture, LinearFilter, Matrix4, RedFormat, RGFormat, UnsignedByteType, Vector4, type Texture } from 'three';
import { blankVideoTexture } from '../materials/blankTextures';
import type { VideoPlanes } from '../video/videoPlanes';
import { createVideoTexture } from './createVideoTexture';
import { isPlayerCanvas, type SharedVideoSource } from './sharedVideoSource';
import { yuvToRgbMatrix } from './yuvToRgb';

export { VIDEO_SAMPLE_GLSL } from './videoSampleChunk';

/**
 * How a material shows the shared video:
 *
 *   const material = new ShaderMaterial({
 *     uniforms: { ...createVideoUniforms(), uTime: { value: 0 } },
 *     fragmentShader: `${VIDEO_SAMPLE_GLSL}
 *       varying vec2 vUv;
 *       void main() { gl_FragColor = sampleVideo(vUv); #include <colorspace_fragment> }`,
 *   });
 *
 * and the scene, per shared source (`useVideoSampler(sharedVideo)` does the acquire and
 * release), in its useFrame:
 *
 *   bindVideoUniforms(material.uniforms, sampler);   // sampler null: black
 *
 * One sampler per source is shared by every material that shows it, so each picture is
 * uploaded once however many surfaces sample it.
 */
export interface VideoUniforms {
  uVideoRgb: { value: Texture };
  uVideoY: { value: Texture };
  uVideoU: { value: Texture };
  uVideoV: { value: Texture };
  /** 0: uVideoRgb, 1: I420 planes, 2: NV12 planes. */
  uVideoPlanes: { value: number };
  uVideoYuvToRgb: { value: Matrix4 };
  /** xy: uv scale to the visible picture; zw: the highest uv whose filter stays inside it. */
  uVideoLumaFit: { value: Vector4 };
  uVideoChromaFit: { value: Vector4 };
}

/** A material's own video uniforms, showing black until a sampler is bound. */
export function createVideoUniforms(): VideoUniforms {
  return {
    uVideoRgb: { value: blankVideoTexture() },
    uVideoY: { value: blankVideoTexture() },
    uVideoU: { value: blankVideoTexture() },
    uVideoV: { value: blankVideoTexture() },
    uVideoPlanes: { value: 0 },
    uVideoYuvToRgb: { value: new Matrix4() },
    uVideoLumaFit: { value: new Vector4(1, 1, 1, 1) },
    uVideoChromaFit: { value: new Vector4(1, 1, 1, 1) },
  };
}

/** Points a material's video uniforms at `sampler`'s current picture, or at black. */
export function bindVideoUniforms(uniforms: VideoUniforms, sampler: VideoSampler | null): void {
  if (!sampler) {
    uniforms.uVideoRgb.value = blankVideoTexture();
    uniforms.uVideoPlanes.value = 0;
    return;
  }
  sampler.update();
  sampler.bind(uniforms);
}

const PLANE_MODE = { I420: 1, NV12: 2 } as const;

function planeTexture(data: Uint8Array, width: number, height: number, channels: 1 | 2): DataTexture {
  const texture = new DataTexture(data, width, height, channels === 1 ? RedFormat : RGFormat, UnsignedByteType);
  texture.minFilter = LinearFilter;
  texture.magFilter = LinearFilter;
  texture.generateMipmaps = false;
  texture.unpackAlignment = 1;
  return texture;
}

function setFit(fit: Vector4, texWidth: number, texHeight: number, w: number, h: number, cw: number, ch: number) {
  fit.set(w / texWidth, h / texHeight, (cw - 0.5) / texWidth, (ch - 0.5) / texHeight);
}

/**
 * The textures of one shared video source: the decoded planes a WebCodecs player publishes,
 * else an RGB texture of its canvas (pixel formats without a plane path) or of the video
 * element fallback. `update` is cheap and idempotent: it uploads only a new picture.
 */
export class VideoSampler {
  private readonly rgb: Texture;
  private planeTextures: DataTexture[] = [];
  private planeVersion = -1;
  private planeShape = '';
  private uploadedDraw = -1;
  private mode = 0;
  private readonly matrix = new Matrix4();
  private readonly lumaFit = new Vector4(1, 1, 1, 1);
  private readonly chromaFit = new Vector4(1, 1, 1, 1);

  constructor(private readonly source: SharedVideoSource) {
    this.rgb = createVideoTexture(source);
  }

  /** Brings the textures up to the source's latest picture. */
  update(): void {
    const source = this.source;
    if (!isPlayerCanvas(source)) {
      this.mode = 0;
      return;
    }
    const planes = source.videoPlanes;
    if (planes) {
      if (planes.version !== this.planeVersion) this.usePlanes(planes);
      return;
    }
    this.mode = 0;
    if (source.drawCount !== this.uploadedDraw) {
      this.uploadedDraw = source.drawCount;
      this.rgb.needsUpdate = true;
    }
  }

  bind(uniforms: VideoUniforms): void {
    uniforms.uVideoPlanes.value = this.mode;
    uniforms.uVideoRgb.value = this.mode === 0 ? this.rgb : blankVideoTexture();
    if (this.mode === 0) return;
    const [y, u, v] = this.planeTextures;
    uniforms.uVideoY.value = y;
    uniforms.uVideoU.value = u;
    uniforms.uVideoV.value = v ?? blankVideoTexture();
    uniforms.uVideoYuvToRgb.value = this.matrix;
    uniforms.uVideoLumaFit.value = this.lumaFit;
    uniforms.uVideoChromaFit.value = this.chromaFit;
  }

  dispose(): void {
    this.rgb.dispose();
    for (const t of this.planeTextures) t.dispose();
    this.planeTextures = [];
  }

  private usePlanes(planes: VideoPlanes): void {
    this.planeVersion = planes.version;
    const shape = `${planes.format} ${planes.width}x${planes.height}`;
    if (shape !== this.planeShape) {
      // A texture's storage is fixed at its first upload: a new size needs new textures.
      for (const t of this.planeTextures) t.dispose();
      this.planeShape = shape;
      this.planeTextures = planes.planes.map((p, i) =>
        planeTexture(planes.views[i], p.stride / p.bytesPerTexel, p.height, p.bytesPerTexel === 2 ? 2 : 1),
      );
      const [luma, chroma] = planes.planes;
      const lw = luma.stride / luma.bytesPerTexel;
      const cw = chroma.stride / chroma.bytesPerTexel;
      setFit(this.lumaFit, lw, luma.height, planes.width, planes.height, planes.width, planes.height);
      setFit(this.chromaFit, cw, chroma.height, planes.width / 2, planes.height / 2, chroma.width, chroma.height);
    }
    for (let i = 0; i < this.planeTextures.length; i++) {
      const texture = this.planeTextures[i];
      (texture.image as { data: Uint8Array }).data = planes.views[i];
      texture.needsUpdate = true;
    }
    yuvToRgbMatrix(planes.colourSpace, planes.height, this.matrix);
    this.mode = PLANE_MODE[planes.format];
  }
}
