import { describe, expect, it, vi } from 'vitest';
import { themeCatalog } from '../visuals/themes';
import { defaultVisualizerParams, type VisualizerParams } from '../visuals/visualizerParams';
import { applyMidiAction, type MidiActionTarget } from './midiActions';

function target(overrides: Partial<VisualizerParams> = {}, extra: Partial<MidiActionTarget> = {}) {
  let params: VisualizerParams = { ...defaultVisualizerParams, ...overrides };
  let themePreview: number | null = null;
  let videoPreview: number | null = null;
  const t: MidiActionTarget & { current: () => VisualizerParams } = {
    params: () => params,
    setParams: (next) => {
      params = next;
    },
    current: () => params,
    notify: vi.fn(),
    libraryPaths: () => ['a.mp4', 'b.mp4', 'c.mp4'],
    videoRoot: () => '/videos',
    cameras: () => [
      { deviceId: 'cam-1', label: 'Front' },
      { deviceId: 'cam-2', label: '' },
      { deviceId: 'cam-3', label: 'Back' },
    ],
    themePreview: () => themePreview,
    setThemePreview: (p) => {
      themePreview = p;
    },
    videoPreview: () => videoPreview,
    setVideoPreview: (p) => {
      videoPreview = p;
    },
    refreshCameraList: vi.fn(async () => undefined),
    playVideoLoop: vi.fn(),
    stopVideo: vi.fn(),
    isNative: true,
    toggleFullscreen: vi.fn(async () => undefined),
    toggleHud: vi.fn(),
    ...extra,
  };
  return t;
}

describe('applyMidiAction', () => {
  it('a released button does nothing', () => {
    const t = target();
    for (const p of ['themeUp', 'videoNext', 'cameraNext', 'videoStop', 'modelInFront', 'hudPip']) applyMidiAction(t, p, 0);
    expect(t.current()).toEqual(defaultVisualizerParams);
    expect(t.notify).not.toHaveBeenCalled();
    expect(t.stopVideo).not.toHaveBeenCalled();
  });

  it.each([
    ['cameraPrev', '', 'cam-2', 'Camera: Camera 2'],
    ['cameraNext', '', 'cam-1', 'Camera: Front'],
    ['cameraNext', 'cam-3', 'cam-1', 'Camera: Front'],
    ['cameraPrev', 'cam-1', 'cam-3', 'Camera: Back'],
  ])('%s from "%s" selects %s', (action, from, to, notice) => {
    const t = target({ webcamDeviceId: from });
    applyMidiAction(t, action, 1);
    expect(t.current().webcamDeviceId).toBe(to);
    expect(t.notify).toHaveBeenCalledWith(notice);
  });

  it('the theme-preview encoder moves from the current theme and changes nothing else until selected', () => {
    const t = target({ currentTheme: themeCatalog[2].id });
    applyMidiAction(t, 'themePreviewEncoder', 1);
    expect(t.themePreview()).toBe(3);
    applyMidiAction(t, 'themePreviewEncoder', 127);
    applyMidiAction(t, 'themePreviewEncoder', 127);
    expect(t.themePreview()).toBe(1);
    expect(t.current().currentTheme).toBe(themeCatalog[2].id);
    applyMidiAction(t, 'themePreviewSelect', 1);
    expect(t.current().currentTheme).toBe(themeCatalog[1].id);
    expect(t.notify).toHaveBeenCalledWith(`Theme: ${themeCatalog[1].name}`);
    expect(t.themePreview()).toBeNull();
    applyMidiAction(t, 'themePreviewSelect', 1);
    expect(t.notify).toHaveBeenCalledTimes(1);
  });

  it('the theme-preview encoder wraps, and after a cancel starts again from the current theme', () => {
    const t = target({ currentTheme: themeCatalog[0].id });
    applyMidiAction(t, 'themePreviewEncoder', 127);
    expect(t.themePreview()).toBe(themeCatalog.length - 1);
    applyMidiAction(t, 'themePreviewCancel', 1);
    applyMidiAction(t, 'themePreviewEncoder', 0);
    expect(t.themePreview()).toBe(1);
  });

  it('the theme encoder steps forward below 64 and back from 64', () => {
    const t = target({ currentTheme: themeCatalog[0].id });
    applyMidiAction(t, 'themeEncoder', 1);
    expect(t.current().currentTheme).toBe(themeCatalog[1].id);
    applyMidiAction(t, 'themeEncoder', 127);
    applyMidiAction(t, 'themeEncoder', 64);
    expect(t.current().currentTheme).toBe(themeCatalog[themeCatalog.length - 1].id);
  });

  it('the video preview starts from the current video and a select shows it with sync off', () => {
    const t = target({ videoUrl: '/videos/b.mp4', videoSyncEnabled: true });
    applyMidiAction(t, 'videoPreviewEncoder', 1);
    expect(t.videoPreview()).toBe(2);
    applyMidiAction(t, 'videoPreviewSelect', 1);
    expect(t.current()).toMatchObject({ videoUrl: '/videos/c.mp4', videoSyncEnabled: false });
    expect(t.notify).toHaveBeenCalledWith('Video: c');
    expect(t.videoPreview()).toBeNull();
  });

  // Odd names as the library lists them; addresses encode each segment.
  const oddLibrary = { libraryPaths: () => ['01 - Neon Sweep.mp4', 'Track #1.mp4', 'party/Laser Grid.mp4', 'party/100% Bass.mp4'] };
  it.each([
    ['/videos/Track%20%231.mp4', 2],
    ['/videos/party/Laser%20Grid.mp4', 3],
    ['/videos/party/100%25%20Bass.mp4', 0],
    ['/videos/party/Laser Grid.mp4', 3], // an address stored before names were encoded
  ])('the video preview starts from the current clip %s', (videoUrl, next) => {
    const t = target({ videoUrl }, oddLibrary);
    applyMidiAction(t, 'videoPreviewEncoder', 1);
    expect(t.videoPreview()).toBe(next);
  });

  it.each([
    ['videoNext', ['videoNext', 1], '/videos/party/Laser%20Grid.mp4'],
    ['videoPrev', ['videoPrev', 1], '/videos/01%20-%20Neon%20Sweep.mp4'],
    ['the preview encoder', ['videoPreviewEncoder', 127, 'videoPreviewSelect', 1], '/videos/01%20-%20Neon%20Sweep.mp4'],
  ] as const)('a clip chosen with %s after a stop plays, unsynced', (_how, steps, videoUrl) => {
    const t = target({ videoUrl: '/videos/Track%20%231.mp4', videoPaused: true, videoSyncEnabled: true }, oddLibrary);
    for (let i = 0; i < steps.length; i += 2) applyMidiAction(t, steps[i] as string, steps[i + 1] as number);
    expect(t.current()).toMatchObject({ videoUrl, videoPaused: false, videoSyncEnabled: false });
  });

  it('model in front and behind', () => {
    const t = target();
    applyMidiAction(t, 'modelInFront', 1);
    expect(t.current().layerOrder.model).toBe(1000);
    expect(t.notify).toHaveBeenLastCalledWith('Model: In Front');
    applyMidiAction(t, 'modelInFront', 1);
    expect(t.current().layerOrder.model).toBe(-500);
    expect(t.notify).toHaveBeenLastCalledWith('Model: Behind Video');
  });

  it('toggles, numbers and on/off settings are written; text settings are not', () => {
    const t = target();
    applyMidiAction(t, 'rotateX', 1);
    applyMidiAction(t, 'videoEdgeSoftness', 0.25);
    applyMidiAction(t, 'videoPaused', 0.9);
    applyMidiAction(t, 'videoUrl', 0.5);
    applyMidiAction(t, 'colorPalette', 1);
    expect(t.current()).toEqual({
      ...defaultVisualizerParams,
      rotateX: true,
      videoEdgeSoftness: 0.25,
      videoPaused: true,
    });
  });

  it('browser fallbacks for fullscreen and the HUD', () => {
    const t = target({}, { isNative: false });
    applyMidiAction(t, 'fullscreen', 1);
    applyMidiAction(t, 'hudPip', 1);
    expect(t.notify).toHaveBeenCalledWith('Fullscreen: Use F11 or click button');
    expect(t.notify).toHaveBeenCalledWith('HUD: Click button (browser limitation)');
    expect(t.toggleFullscreen).not.toHaveBeenCalled();
  });
});
