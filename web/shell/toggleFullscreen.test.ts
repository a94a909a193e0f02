// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createFakeHost, HostRejection } from '../testing/fakeHost';
import { toggleFullscreen } from './toggleFullscreen';

afterEach(() => {
  delete window.__SIVRA_HOST__;
  Object.defineProperty(document, 'fullscreenElement', { value: null, configurable: true });
});

describe('toggleFullscreen', () => {
  it('inside the application flips the host window and answers the new state', async () => {
    const host = createFakeHost({ 'window:is_fullscreen': true });
    window.__SIVRA_HOST__ = host;
    await expect(toggleFullscreen()).resolves.toBe(false);
    expect(host.calls.map((c) => [c.name, c.args])).toEqual([
      ['window:is_fullscreen', {}],
      ['window:set_fullscreen', { fullscreen: false }],
    ]);
  });

  it('swallows a refused host operation', async () => {
    window.__SIVRA_HOST__ = createFakeHost({ 'window:is_fullscreen': new HostRejection('operation window:is_fullscreen not allowed for window x') });
    await expect(toggleFullscreen()).resolves.toBeNull();
  });

  it('in a browser enters and leaves page fullscreen, swallowing refusals', async () => {
    const request = vi.fn(async () => {
      throw new TypeError('Permissions check failed');
    });
    document.documentElement.requestFullscreen = request;
    await expect(toggleFullscreen()).resolves.toBeNull();
    expect(request).toHaveBeenCalledTimes(1);

    Object.defineProperty(document, 'fullscreenElement', { value: document.body, configurable: true });
    const exit = vi.fn(async () => {});
    document.exitFullscreen = exit;
    await toggleFullscreen();
    expect(exit).toHaveBeenCalledTimes(1);
    expect(request).toHaveBeenCalledTimes(1);
  });
});
