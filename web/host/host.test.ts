// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { invoke, isNativeHost, NO_HOST_ERROR, openExternal, setWindowFullscreen, type SivraHost } from './host';

function fakeHost(): SivraHost & { op: ReturnType<typeof vi.fn>; invoke: ReturnType<typeof vi.fn> } {
  return {
    label: 'main',
    invoke: vi.fn(async () => 'answer'),
    listen: vi.fn(async () => () => {}),
    emit: vi.fn(async () => {}),
    op: vi.fn(async () => null),
    assetUrl: (p: string) => `asset://localhost/${encodeURIComponent(p)}`,
  };
}

afterEach(() => {
  delete window.__SIVRA_HOST__;
});

describe('host bridge wrapper', () => {
  it('decides at each call whether the host is present', async () => {
    expect(isNativeHost()).toBe(false);
    await expect(invoke('list_audio_devices')).rejects.toThrow(NO_HOST_ERROR);
    const host = fakeHost();
    window.__SIVRA_HOST__ = host;
    expect(isNativeHost()).toBe(true);
    await expect(invoke('list_audio_devices', { a: 1 })).resolves.toBe('answer');
    expect(host.invoke).toHaveBeenCalledWith('list_audio_devices', { a: 1 });
  });

  it('maps window and shell operations onto area and operation names', async () => {
    const host = fakeHost();
    window.__SIVRA_HOST__ = host;
    await setWindowFullscreen(true);
    await openExternal('https://example.org/');
    expect(host.op.mock.calls).toEqual([
      ['window', 'set_fullscreen', { fullscreen: true }],
      ['shell', 'open', { path: 'https://example.org/' }],
    ]);
  });
});
