// @vitest-environment jsdom
import type { Texture } from 'three';
import { describe, expect, it } from 'vitest';
import { planeLayout, type PlaneFormat, type VideoPlanes } from '../video/videoPlanes';
import type { PlayerCanvas } from '../video/webCodecsPlayer';
import { blankVideoTexture } from '../materials/blankTextures';
import { acquireVideoSampler, releaseVideoSampler } from './useVideoSampler';
import { bindVideoUniforms, createVideoUniforms, VideoSampler } from './videoSampler';

function playerCanvas(): PlayerCanvas {
  const canvas = document.createElement('canvas') as PlayerCanvas;
  canvas.__webcodecs = { play() {}, pause() {}, seek() {}, destroy() {} };
  canvas.drawCount = 0;
  canvas.videoPlanes = null;
  return canvas;
}

function planes(format: PlaneFormat, width: number, height: number, version: number): VideoPlanes {
  const layout = planeLayout(format, width, height);
  const last = layout.at(-1)!;
  const data = new Uint8Array(last.offset + last.stride * last.height);
  return {
    version,
    format,
    width,
    height,
    colourSpace: { matrix: 'bt709', fullRange: false },
    data,
    planes: layout,
    views: layout.map((p) => data.subarray(p.offset, p.offset + p.stride * p.height)),
  };
}

const image = (t: Texture) => t.image as { width: number; height: number; data: unknown };

describe('VideoSampler', () => {
  it('uploads the canvas only when the player drew a new picture', () => {
    const source = playerCanvas();
    const sampler = new VideoSampler(source);
    const u = createVideoUniforms();
    bindVideoUniforms(u, sampler);
    const texture = u.uVideoRgb.value;
    expect(u.uVideoPlanes.value).toBe(0);
    const version = texture.version;
    bindVideoUniforms(u, sampler);
    expect(texture.version).toBe(version);
    source.drawCount++;
    bindVideoUniforms(u, sampler);
    expect(texture.version).toBe(version + 1);
  });

  it('binds published planes with fits that keep the filter inside the picture', () => {
    const source = playerCanvas();
    const sampler = new VideoSampler(source);
    const u = createVideoUniforms();
    source.videoPlanes = planes('I420', 37, 21, 1); // rows of 40 and 20 bytes, chroma 19 x 11
    bindVideoUniforms(u, sampler);
    expect(u.uVideoPlanes.value).toBe(1);
    expect(u.uVideoRgb.value).toBe(blankVideoTexture());
    expect([image(u.uVideoY.value).width, image(u.uVideoU.value).width, image(u.uVideoV.value).height]).toEqual([40, 20, 11]);
    expect(u.uVideoLumaFit.value.toArray()).toEqual([37 / 40, 1, 36.5 / 40, 20.5 / 21]);
    expect(u.uVideoChromaFit.value.toArray()).toEqual([18.5 / 20, 10.5 / 11, 18.5 / 20, 10.5 / 11]);

    // A new picture of the same shape reuses the textures; a new shape replaces them.
    const y = u.uVideoY.value;
    source.videoPlanes = planes('I420', 37, 21, 2);
    bindVideoUniforms(u, sampler);
    expect(u.uVideoY.value).toBe(y);
    expect(image(u.uVideoY.value).data).toBe(source.videoPlanes.views[0]);
    source.videoPlanes = planes('NV12', 64, 36, 3);
    bindVideoUniforms(u, sampler);
    expect(u.uVideoPlanes.value).toBe(2);
    expect(u.uVideoY.value).not.toBe(y);
    expect(image(u.uVideoU.value).width).toBe(32);

    // Back to the canvas when the player draws a format without planes.
    source.videoPlanes = null;
    bindVideoUniforms(u, sampler);
    expect(u.uVideoPlanes.value).toBe(0);
    expect(u.uVideoRgb.value).not.toBe(blankVideoTexture());
    bindVideoUniforms(u, null);
    expect([u.uVideoPlanes.value, u.uVideoRgb.value]).toEqual([0, blankVideoTexture()]);
  });

  it('uploads each decoded picture once for three surfaces over many frames, and nothing while no new one came', () => {
    const source = playerCanvas();
    const surfaces = [createVideoUniforms(), createVideoUniforms(), createVideoUniforms()];
    const samplers = surfaces.map(() => acquireVideoSampler(source));
    // Uploads are what the renderer does for a texture whose version rose since it last drew it.
    const uploaded = new Map<Texture, number>();
    let uploads = 0;
    const renderFrame = () => {
      surfaces.forEach((u, i) => bindVideoUniforms(u, samplers[i]));
      for (const u of surfaces) {
        for (const t of [u.uVideoY.value, u.uVideoU.value, u.uVideoV.value, u.uVideoRgb.value]) {
          if (t === blankVideoTexture() || uploaded.get(t) === t.version) continue;
          uploaded.set(t, t.version);
          uploads++;
        }
      }
    };
    source.videoPlanes = planes('I420', 64, 36, 1);
    for (let f = 0; f < 5; f++) renderFrame();
    expect(uploads).toBe(3); // Y, U and V of the one picture
    source.videoPlanes = planes('I420', 64, 36, 2);
    for (let f = 0; f < 5; f++) renderFrame();
    expect(uploads).toBe(6);
    samplers.forEach(() => releaseVideoSampler(source));
  });

  it('is shared by the surfaces of one source and disposed when the last lets go', () => {
    const source = playerCanvas();
    const a = acquireVideoSampler(source);
    const b = acquireVideoSampler(source);
    expect(b).toBe(a);
    let disposed = 0;
    const dispose = a.dispose.bind(a);
    a.dispose = () => {
      disposed++;
      dispose();
    };
    releaseVideoSampler(source);
    expect(disposed).toBe(0);
    releaseVideoSampler(source);
    expect(disposed).toBe(1);
    expect(acquireVideoSampler(source)).not.toBe(a);
    releaseVideoSampler(source);
  });
});
