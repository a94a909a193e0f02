// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { initialAudioState, DEFAULT_BEAT_GRID } from '../../audio/types';
import type { MidiControl } from '../../control/useMidiControl';
import type { VideoRecord } from '../../library/records';
import { render, type Rendered } from '../../testing/renderHook';
import { themeCatalog } from '../../visuals/themes';
import { defaultVisualizerParams, type VisualizerParams } from '../../visuals/visualizerParams';
import type { VideoLibraryState } from '../../visuals/video/useVideoLibrary';
import { ControlPanel } from './ControlPanel';
import { silentEnergySource, silentPanelEnergy, type ControlPanelProps, type PanelEnergy } from './panelProps';
import { tempoReadout } from './panelReadouts';
import { dismissAlert, waitingAlerts } from '../../ui/alerts';
import { pressKey, typeSlowly, typeValue } from '../../testing/typing';

afterEach(() => {
  document.body.innerHTML = '';
  vi.restoreAllMocks();
});

function midi(enabled: boolean, devices = 0, learning: string | null = null): MidiControl {
  return {
    midiState: {
      isSupported: true,
      isEnabled: enabled,
      isInitializing: false,
      devices: Array.from({ length: devices }, (_, i) => ({ id: String(i), name: `Dev ${i}`, manufacturer: 'Unknown' })),
      mappings: new Map(),
      lastMessage: null,
      unmappedControl: null,
      learningParameter: learning,
    },
    initMidi: vi.fn(async () => true),
    startLearn: vi.fn(),
    cancelLearn: vi.fn(),
    clearMappings: vi.fn(),
    clearUnmappedNotification: vi.fn(),
    wasPreviouslyEnabled: () => false,
    syncToggleStates: vi.fn(),
    isLearning: learning !== null,
    learningParameter: learning,
  };
}

function video(path: string): VideoRecord {
  const folder = path.includes('/') ? path.split('/')[0] : '';
  return { id: path, filename: path, folder, displayName: path, path, tags: [], source: 'library', createdAt: 0, updatedAt: 0 };
}

function library(paths: string[] = [], folders: string[] = [''], selectedFolder: string | null = null): VideoLibraryState {
  const videos = paths.map(video);
  return {
    videoRoot: '/videos',
    libraryVideos: videos,
    videoFolders: folders,
    selectedFolder,
    setSelectedFolder: vi.fn(),
    libraryLoading: false,
    visibleVideos: selectedFolder === null ? videos : videos.filter((v) => v.folder === selectedFolder),
    libraryPaths: paths,
    videoRootRef: { current: '/videos' },
  };
}

function props(overrides: Partial<ControlPanelProps> = {}, params: Partial<VisualizerParams> = {}): ControlPanelProps {
  return {
    params: { ...defaultVisualizerParams, ...params },
    setParam: vi.fn(),
    uiVisible: true,
    panelCollapsed: false,
    isFullscreen: false,
    isNativeHost: true,
    currentVersion: '1.2.3',
    audioState: initialAudioState,
    changeDevice: vi.fn(),
    beatGridRef: { current: DEFAULT_BEAT_GRID },
    energy: silentEnergySource,
    midi: midi(false),
    library: library(),
    selectVideoByUrl: vi.fn(),
    cameras: [],
    toggleWebcam: vi.fn(),
    toggleFullscreen: vi.fn(),
    toggleHud: vi.fn(),
    hudOpen: false,
    themes: themeCatalog,
    selectTheme: vi.fn(),
    openResetMidiDialog: vi.fn(),
    ...overrides,
  };
}

async function show(p: ControlPanelProps): Promise<Rendered> {
  return render(<ControlPanel {...p} />);
}

function control(view: Rendered, label: string): HTMLElement {
  const found = view.container.querySelector<HTMLElement>(`[data-control="${label}"]`);
  if (!found) throw new Error(`no control "${label}"`);
  return found;
}

function setRange(input: HTMLInputElement, value: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  setter.call(input, value);
  input.dispatchEvent(new Event('input', { bubbles: true }));
}

const learnButtons = (view: Rendered) => [...view.container.querySelectorAll('button[title="MIDI Learn"]')];

// label, key, min, max, step; the params that make the slider visible
const SLIDERS: [string, keyof VisualizerParams, number, number, number, Partial<VisualizerParams>?][] = [
  ['NRG Gain', 'nrgGain', 0, 5, 0.01],
  ['Sensitivity', 'audioSensitivity', 0, 5, 0.01],
  ['Weight', 'fullnessWeight', 0, 1, 0.01],
  ['Count', 'particleCount', 100, 5000, 100],
  ['Width', 'cymaticWidth', 0.5, 5, 0.1],
  ['Cymatic Visibility', 'cymaticVisibility', 0, 1, 0.01],
  ['Cymatic Size', 'cymaticScale', 0.1, 5, 0.1],
  ['Holographic Intensity', 'holographicIntensity', 0, 2, 0.01, { holographicEnabled: true }],
  ['Video Visibility', 'videoVisibility', 0, 1, 0.01],
  ['Video Size', 'videoScale', 0, 10, 0.1],
  ['Video Width', 'videoWidthScale', 0.5, 5, 0.1],
  ['Video Height', 'videoHeightScale', 0.5, 5, 0.1],
  ['Edge Softness', 'videoEdgeSoftness', 0, 1, 0.01, { shaderMode: 'ledWall' }],
  ['Size', 'modelScale', 0.1, 50, 0.1, { modelUrl: '/m.glb' }],
  ['Visibility', 'modelVisibility', 0, 1, 0.01, { modelUrl: '/m.glb' }],
  ['Video X Pos', 'videoXPosition', -10, 10, 0.1],
  ['Video Y Pos', 'videoYPosition', -5, 5, 0.1],
  ['Video Z Pos', 'videoZPosition', -10, 10, 0.1],
  ['Webcam Opacity', 'webcamVisibility', 0, 1, 0.01, { webcamEnabled: true }],
  ['Webcam Size', 'webcamScale', 0, 2.5, 0.1, { webcamEnabled: true }],
  ['Freq Scale', 'frequencyScale', 0.1, 10, 0.1],
  ['Complexity', 'complexity', 0.1, 5, 0.1],
];

const SWITCHES: [string, keyof VisualizerParams, Partial<VisualizerParams>?][] = [
  ['Camera Rotate', 'cameraRotateAroundVideo'],
  ['Rot X', 'rotateX'],
  ['Rot Y', 'rotateY'],
  ['Rot Z', 'rotateZ'],
  ['Theme', 'audioReactiveTheme'],
  ['Video', 'audioReactiveVideo'],
  ['Model', 'audioReactiveModel'],
  ['Camera(s)', 'audioReactiveCamera'],
  ['Holographic Effect', 'holographicEnabled'],
  ['Model Travel', 'modelTravel', { modelUrl: '/m.glb' }],
  ['Mirror', 'webcamMirror', { webcamEnabled: true }],
  ['Pin Top Right', 'webcamPinTopRight', { webcamEnabled: true }],
];

describe('ControlPanel controls', () => {
  it.each(SLIDERS)('slider "%s" writes %s over %d..%d step %d', async (label, key, min, max, step, needs = {}) => {
    const p = props({ midi: midi(true) }, needs);
    const view = await show(p);
    const input = control(view, label).querySelector('input[type="range"]') as HTMLInputElement;
    expect([input.min, input.max, input.step].map(Number)).toEqual([min, max, step]);
    expect(control(view, label).querySelector('button[title="MIDI Learn"]')).not.toBeNull();
    const target = p.params[key] === max ? min : max;
    await act(async () => setRange(input, String(target)));
    expect(p.setParam).toHaveBeenCalledWith(key, target);
    await view.unmount();
  });

  it.each(SWITCHES)('switch "%s" flips %s', async (label, key, needs = {}) => {
    const p = props({}, needs);
    const view = await show(p);
    const sw = control(view, label).querySelector('[role="switch"]') as HTMLElement;
    await act(async () => sw.click());
    expect(p.setParam).toHaveBeenCalledWith(key, !p.params[key]);
    await view.unmount();
  });

  it('the beat row writes beatSensitivity in half steps and names its level in the title', async () => {
    const p = props({}, { beatSensitivity: 4 });
    const view = await show(p);
    const input = control(view, 'BEAT').querySelector('input') as HTMLInputElement;
    expect([input.min, input.max, input.step]).toEqual(['0', '5', '0.5']);
    expect(input.title).toBe('Beat Sensitivity: 4 (High)');
    await act(async () => setRange(input, '1.5'));
    expect(p.setParam).toHaveBeenCalledWith('beatSensitivity', 1.5);
    await view.unmount();
  });

  it('the theme select names themes by position and applies the chosen one', async () => {
    const p = props();
    const view = await show(p);
    const select = view.container.querySelector('select[aria-label="Theme"]') as HTMLSelectElement;
    expect(select.options[1].text).toBe(`2. ${themeCatalog[1].name}`);
    await act(async () => {
      select.value = themeCatalog[3].id;
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(p.selectTheme).toHaveBeenCalledWith(themeCatalog[3]);
    await view.unmount();
  });

  it('"Model In Front of Video" writes 1000 on and -500 off, whatever the theme had', async () => {
    const p = props({}, { modelUrl: '/m.glb', layerOrder: { cymatic: -1000, video: 0, model: 300 } });
    const view = await show(p);
    await act(async () => (control(view, 'Model In Front of Video').querySelector('[role="switch"]') as HTMLElement).click());
    expect(p.setParam).toHaveBeenCalledWith('layerOrder', { cymatic: -1000, video: 0, model: -500 });
    await view.unmount();
  });

  it('an emptied or half-typed model field keeps the previous value', async () => {
    const p = props({}, { modelUrl: '/m.glb', modelXPosition: 2 });
    const view = await show(p);
    const field = view.container.querySelector('input[aria-label="X"]') as HTMLInputElement;
    for (const text of ['', '-', 'abc']) await act(async () => setRange(field, text));
    expect(p.setParam).not.toHaveBeenCalled();
    await act(async () => setRange(field, '-3.5'));
    expect(p.setParam).toHaveBeenCalledWith('modelXPosition', -3.5);
    await view.unmount();
  });
});

describe('ControlPanel model address', () => {
  // Each keystroke a second apart: no pause counts as finishing the address.
  it.each([
    ['Enter', (input: HTMLInputElement) => pressKey(input, 'Enter')],
    ['leaving the field', (input: HTMLInputElement) => input.blur()],
  ])('typing loads no model until %s', async (_by, finish) => {
    vi.useFakeTimers();
    try {
      const p = props({}, { modelUrl: null });
      const view = await show(p);
      const input = view.container.querySelector('input[type="url"]') as HTMLInputElement;
      await typeSlowly(input, '/huge.glb?n=8000000', () => act(async () => vi.advanceTimersByTime(1000)));
      expect(p.setParam).not.toHaveBeenCalled();
      await act(async () => finish(input));
      expect(p.setParam).toHaveBeenCalledTimes(1);
      expect(p.setParam).toHaveBeenCalledWith('modelUrl', '/huge.glb?n=8000000');
      await view.unmount();
    } finally {
      vi.useRealTimers();
    }
  });

  it('an emptied address clears the model when committed', async () => {
    const p = props({}, { modelUrl: '/m.glb' });
    const view = await show(p);
    const input = view.container.querySelector('input[type="url"]') as HTMLInputElement;
    await act(async () => input.focus());
    await act(async () => typeValue(input, ''));
    expect(p.setParam).not.toHaveBeenCalled();
    await act(async () => pressKey(input, 'Enter'));
    expect(p.setParam).toHaveBeenCalledWith('modelUrl', null);
    await view.unmount();
  });
});

describe('ControlPanel visibility rules', () => {
  it('without MIDI there are no "M" buttons, and the video and camera learn buttons ask to enable MIDI', async () => {
    const p = props();
    const view = await show(p);
    expect(learnButtons(view)).toHaveLength(0);
    for (const title of ['MIDI Learn: videoPrev', 'MIDI Learn: Next Camera']) {
      await act(async () => (view.container.querySelector(`button[title="${title}"]`) as HTMLElement).click());
      expect(waitingAlerts()).toEqual(['Enable MIDI first']);
      dismissAlert();
    }
    expect(p.midi.startLearn).not.toHaveBeenCalled();
    await view.unmount();
  });

  it('with MIDI a learn button starts learning its parameter and is highlighted while it learns', async () => {
    const p = props({ midi: midi(true, 1, 'themeEncoder') });
    const view = await show(p);
    const encoder = view.container.querySelector('button[title="MIDI Learn - Theme Encoder (infinite knob)"]') as HTMLElement;
    expect(encoder.dataset.learnActive).toBe('true');
    // Clicking a slider's name is not a learn press.
    await act(async () => (control(view, 'Complexity').querySelector('span span') as HTMLElement).click());
    expect(p.midi.startLearn).not.toHaveBeenCalled();
    await act(async () => (view.container.querySelector('button[title="Apply Video Preview"]') as HTMLElement).click());
    expect(p.midi.startLearn).toHaveBeenCalledWith('videoPreviewSelect');
    await view.unmount();
  });

  it.each([
    ['MIDI off', midi(false), null],
    ['MIDI on with no device', midi(true, 0), '0'],
    ['MIDI on with two devices', midi(true, 2), '2'],
  ])('MIDI badge with %s', async (_, state, badge) => {
    const view = await show(props({ midi: state }));
    const found = view.container.querySelector('[data-section="MIDI"] [data-testid="section-badge"]');
    expect(found?.textContent ?? null).toBe(badge);
    await view.unmount();
  });

  it('an empty device list shows one disabled "Detecting devices..." option', async () => {
    const view = await show(props());
    const select = view.container.querySelector('[data-section="Audio"] select') as HTMLSelectElement;
    expect([...select.options].map((o) => [o.text, o.disabled])).toEqual([['Detecting devices...', true]]);
    await view.unmount();
  });

  it.each([
    ['1.2.3', 'SIVRA by Tavrilumev1.2.3'],
    ['', 'SIVRA by Tavrilume'],
  ])('header with version "%s"', async (version, text) => {
    const view = await show(props({ currentVersion: version }));
    expect(view.container.querySelector('header')!.textContent).toBe(text);
    await view.unmount();
  });

  it.each([
    ['only root videos', library(['a.mp4', 'b.mp4']), false, ['-- No Video --', 'a.mp4', 'b.mp4'], []],
    ['folders, all shown', library(['a.mp4', 'live sets/c.mp4'], ['', 'live sets']), true, ['-- No Video --', 'a.mp4', 'live sets/c.mp4'], ['Live sets']],
    ['filtered to one folder', library(['a.mp4', 'live sets/c.mp4'], ['', 'live sets'], 'live sets'), true, ['-- No Video --', 'live sets/c.mp4'], ['Live sets']],
  ])('video list with %s', async (_, lib, filterShown, options, groups) => {
    const view = await show(props({ library: lib }));
    const filter = view.container.querySelector('[data-testid="folder-filter"]');
    expect(filter !== null).toBe(filterShown);
    if (filter) expect(filter.textContent).toBe('AllMainLive Sets');
    const select = view.container.querySelector('select[aria-label="Video"]') as HTMLSelectElement;
    expect([...select.options].map((o) => o.text)).toEqual(options);
    expect([...select.querySelectorAll('optgroup')].map((g) => g.label)).toEqual(groups);
    await view.unmount();
  });

  it.each([
    ['Edge Softness', { shaderMode: 'ledWall' }, { shaderMode: 'tunnel' }],
    ['Holographic Intensity', { holographicEnabled: true }, { holographicEnabled: false }],
    ['Size', { modelUrl: '/m.glb' }, { modelUrl: null }],
    ['Model In Front of Video', { modelUrl: '/m.glb' }, { modelUrl: null }],
    ['Mirror', { webcamEnabled: true }, { webcamEnabled: false }],
  ] as [string, Partial<VisualizerParams>, Partial<VisualizerParams>][])('"%s" shows only when it applies', async (label, on, off) => {
    const shown = await show(props({}, on));
    expect(shown.container.querySelector(`[data-control="${label}"]`)).not.toBeNull();
    await shown.unmount();
    const hidden = await show(props({}, off));
    expect(hidden.container.querySelector(`[data-control="${label}"]`)).toBeNull();
    await hidden.unmount();
  });

  it('hidden interface: transparent and not clickable, but still mounted', async () => {
    const view = await show(props({ uiVisible: false }));
    const panel = view.container.querySelector('[data-testid="control-panel"]') as HTMLElement;
    expect(panel.style.opacity).toBe('0');
    expect(panel.style.pointerEvents).toBe('none');
    await view.unmount();
  });
});

describe('tempoReadout', () => {
  it.each([
    [128, 0, '128 BPM'],
    [undefined, 127.6, '~128 BPM'],
    [0, 127.6, '~128 BPM'],
    [Number.NaN, 0, ''],
    [undefined, 0, ''],
  ])('grid %s, estimate %s reads "%s"', (grid, estimate, text) => {
    expect(tempoReadout(grid, estimate)).toBe(text);
  });
});

/** A report source the test drives, as the scene's frame loop drives the lighting client. */
function reportSource() {
  let report = silentPanelEnergy;
  const listeners = new Set<() => void>();
  return {
    getReport: () => report,
    subscribeReport(listener: () => void) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    send: (next: Partial<PanelEnergy>) =>
      act(async () => {
        report = { ...report, ...next };
        listeners.forEach((l) => l());
      }),
  };
}

describe('ControlPanel live readouts', () => {
  const fill = (view: Rendered, meter: string) => view.container.querySelector<HTMLElement>(`[data-meter="${meter}"] .h-full.rounded`)!;
  const lamp = (view: Rendered) => view.container.querySelector<HTMLElement>('[data-testid="beat-lamp"]')!;
  const tempo = (view: Rendered) => view.container.querySelector('[data-testid="tempo"]')?.textContent ?? '';

  it('the meters, the beat lamp and the tempo follow each report', async () => {
    const source = reportSource();
    // No tempo from a beat grid: the line shows the engine's estimate.
    const view = await show(props({ energy: source, beatGridRef: { current: { ...DEFAULT_BEAT_GRID, bpm: 0 } } }));
    expect([fill(view, 'NRG').style.width, tempo(view)]).toEqual(['0%', '']);
    expect(lamp(view).style.background).toBe('rgba(80, 20, 20, 0.5)');

    await source.send({ energy: 42, bass: 70, mid: 12, high: 130, kick: true, kickEnvelope: 0.6, kickThreshold: 0.5,
      clickEnvelope: 0.2, clickThreshold: 0.4, estimatedBPM: 127.6 });
    expect(['NRG', 'BASS', 'MID', 'HIGH', 'KICK', 'TRANS'].map((m) => fill(view, m).style.width)).toEqual(['42%', '70%', '12%', '100%', '60%', '20%']);
    expect(view.container.querySelector('[data-meter="NRG"]')!.textContent).toContain('42%');
    // Over its threshold the kick bar takes its bright colour; under it the transient bar stays dim.
    expect([fill(view, 'KICK').style.background, fill(view, 'TRANS').style.background]).toEqual(['rgb(249, 115, 22)', 'rgb(22, 78, 99)']);
    expect(lamp(view).style.background).toBe('rgb(255, 0, 0)');
    expect(tempo(view)).toBe('~128 BPM');

    await source.send({ energy: 7.4, kick: false, kickEnvelope: 0.1 });
    expect([fill(view, 'NRG').style.width, fill(view, 'KICK').style.background]).toEqual(['7.4%', 'rgb(124, 45, 18)']);
    expect(view.container.querySelector('[data-meter="NRG"]')!.textContent).toContain('7%');
    await view.unmount();
  });
});
