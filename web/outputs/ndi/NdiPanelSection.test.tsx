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

const lines = (root: HTMLElement) => [...root.querySelectorAll('[data-testid="ndi-status"] > *')].map((e) => e.textContent);

describe('NDI Output section', () => {
  it('offline: the bridge line only', async () => {
    const view = await render(<NdiPanelSection ndi={output({})} />);
    expect(lines(view.container)).toEqual(['Bridge: Offline (run: npm run ndi-bridge)']);
    expect(view.container.querySelector('[data-active]')!.textContent).toBe('Enable NDI');
    await view.unmount();
  });

  it('without the NDI runtime says "Not found", and the caption names the source receivers see', async () => {
    const ndi = output({ enabled: true, connected: true, ndiAvailable: false, ndiActive: false, fps: 30, droppedFrames: 3, name: 'Renamed', sourceName: 'Tavrilume-SIVRA' });
    const view = await render(<NdiPanelSection ndi={ndi} />);
    expect(lines(view.container)).toEqual([
      'Bridge: Connected',
      'NDI SDK: Not found',
      'Output: 30 fps (3 dropped)',
      '⚠️ 25/30fps | p95: 21.5ms (degraded)',
    ]);
    expect(view.container.querySelector('[data-testid="ndi-caption"]')!.textContent).toBe('Stream visible on LAN as "Tavrilume-SIVRA"');
    expect(view.container.querySelector('[data-testid="section-badge"]')!.textContent).toBe('30fps');
    expect(view.container.querySelector('[data-active]')!.textContent).toBe('Disable NDI');
    await view.unmount();
  });

  it('with the runtime says "Available"', async () => {
    const view = await render(<NdiPanelSection ndi={output({ connected: true, ndiAvailable: true })} />);
    expect(lines(view.container)).toEqual(['Bridge: Connected', 'NDI SDK: Available']);
    await view.unmount();
  });
});
