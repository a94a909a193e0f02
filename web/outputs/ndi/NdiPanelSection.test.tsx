// @vitest-environment jsdom
import { act } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { render } from '../../testing/renderHook';
import { createNdiCaptureStats, ndiStatsReport } from './ndiCaptureStats';
import { ndiDefaultConfig, ndiDefaultStatus } from './ndiTypes';
import { NdiPanelSection } from './NdiPanelSection';
import type { NdiOutput, NdiOutputState } from './useNdiOutput';

function output(state: Partial<NdiOutputState>): NdiOutput {
  const stats = createNdiCaptureStats(30);
  stats.currentFps = 25;
  stats.stressState = 'degraded';
  stats.workerMsSamples.push(21.5);
  return {
    state: { ...ndiDefaultConfig, ...ndiDefaultStatus, ...state },
    setSourceCanvas: vi.fn(),
    updateConfig: vi.fn(),
    toggleEnabled: vi.fn(),
    updateOverlayData: vi.fn(),
    captureFromRenderLoop: vi.fn(),
    getStats: () => ndiStatsReport(stats),
  };
}

/** The input or select inside the label that reads `text`. */
function field<T extends HTMLElement>(root: HTMLElement, text: string): T {
  const label = [...root.querySelectorAll('label')].find((l) => l.firstChild?.textContent?.trim() === text);
  if (!label) throw new Error(`no "${text}" field`);
  return label.querySelector('input, select') as T;
}

async function choose(select: HTMLSelectElement, value: string) {
  await act(async () => {
    select.value = value;
    select.dispatchEvent(new Event('change', { bubbles: true }));
  });
}

const lines = (root: HTMLElement) => [...root.querySelectorAll('[data-testid="ndi-status"] > *')].map((e) => e.textContent);

describe('NDI Output section', () => {
  it('offline: the bridge line only', async () => {
    const view = await render(<NdiPanelSection ndi={output({})} />);
    expect(lines(view.container)).toEqual(['Bridge: Offline (run: npm run ndi-bridge)']);
    expect(view.container.querySelector('[data-active]')!.textContent).toBe('Enable NDI');
    await view.unmount();
  });

  // Enabled and connected, 30 fps arriving, 3 dropped: with and without the NDI runtime.
  const CONNECTED: { runtime: boolean; sdk: string; output: string; caption: string; badge: string }[] = [
    {
      runtime: false,
      sdk: 'NDI SDK: Not found',
      output: 'Output: 30 fps received (3 dropped), not sent',
      caption: 'Not visible on LAN: the NDI runtime (libndi) is missing',
      badge: 'not sent',
    },
    {
      runtime: true,
      sdk: 'NDI SDK: Available',
      output: 'Output: 30 fps (3 dropped)',
      // The name receivers see: a rename does not change an existing sender.
      caption: 'Stream visible on LAN as "Tavrilume-SIVRA"',
      badge: '30fps',
    },
  ];

  it.each(CONNECTED)('enabled with runtime $runtime: $output', async ({ runtime, sdk, output: outputLine, caption, badge }) => {
    const ndi = output({ enabled: true, connected: true, ndiAvailable: runtime, ndiActive: runtime, fps: 30, droppedFrames: 3, name: 'Renamed', sourceName: 'Tavrilume-SIVRA' });
    const view = await render(<NdiPanelSection ndi={ndi} />);
    expect(lines(view.container)).toEqual(['Bridge: Connected', sdk, outputLine, '⚠️ 25/30fps | p95: 21.5ms (degraded)']);
    expect(view.container.querySelector('[data-testid="ndi-caption"]')!.textContent).toBe(caption);
    expect(view.container.querySelector('[data-testid="section-badge"]')!.textContent).toBe(badge);
    expect(view.container.querySelector('[data-active]')!.textContent).toBe('Disable NDI');
    if (!runtime) expect(view.container.textContent).not.toContain('visible on LAN as');
    await view.unmount();
  });

  it('enabled while the server is offline claims no stream on the LAN', async () => {
    const view = await render(<NdiPanelSection ndi={output({ enabled: true })} />);
    expect(lines(view.container)).toEqual(['Bridge: Offline (run: npm run ndi-bridge)']);
    expect(view.container.textContent).not.toContain('visible on LAN');
    await view.unmount();
  });

  it('shows the stream settings only while output is on', async () => {
    const view = await render(<NdiPanelSection ndi={output({ connected: true })} />);
    expect(view.container.querySelectorAll('input, select')).toHaveLength(0);
    await view.unmount();
  });

  it('Stream Name, Resolution and Frame Rate show the settings and send each change', async () => {
    const ndi = output({ enabled: true, connected: true, name: 'Main Stage', width: 1280, height: 720, frameRate: 30 });
    const view = await render(<NdiPanelSection ndi={ndi} />);
    const name = field<HTMLInputElement>(view.container, 'Stream Name');
    const resolution = field<HTMLSelectElement>(view.container, 'Resolution');
    const rate = field<HTMLSelectElement>(view.container, 'Frame Rate');
    expect(name.value).toBe('Main Stage');
    expect(resolution.value).toBe('1280x720');
    expect(resolution.selectedOptions[0].text).toBe('1280x720 (720p)');
    expect([...resolution.options].map((o) => o.text)).toEqual(['1920x1080 (1080p)', '1280x720 (720p)', '3840x2160 (4K)', '2560x1440 (1440p)']);
    expect(rate.value).toBe('30');
    expect([...rate.options].map((o) => o.text)).toEqual(['60 fps', '30 fps', '25 fps', '24 fps']);

    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(name, 'Booth');
      name.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(ndi.updateConfig).toHaveBeenLastCalledWith({ name: 'Booth' });
    await choose(resolution, '3840x2160');
    expect(ndi.updateConfig).toHaveBeenLastCalledWith({ width: 3840, height: 2160 });
    await choose(rate, '25');
    expect(ndi.updateConfig).toHaveBeenLastCalledWith({ frameRate: 25 });
    expect(ndi.updateConfig).toHaveBeenCalledTimes(3);
    await view.unmount();
  });

  it('with the runtime says "Available"', async () => {
    const view = await render(<NdiPanelSection ndi={output({ connected: true, ndiAvailable: true })} />);
    expect(lines(view.container)).toEqual(['Bridge: Connected', 'NDI SDK: Available']);
    await view.unmount();
  });
});
