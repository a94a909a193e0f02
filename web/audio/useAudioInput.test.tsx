// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { flush, renderHook, until } from '../testing/renderHook';
import { commandNames, createFakeHost, HostRejection, type FakeHost } from '../testing/fakeHost';
import { FakeAnalyser, FakeStream, FakeTrack, installFakeMedia } from '../testing/fakeMedia';
import {
  CAPTURE_LOST_NOTICE,
  CAPTURE_RESTORED_NOTICE,
  LAST_AUDIO_DEVICE_KEY,
  missingDeviceNotice,
  NO_OUTPUT_MESSAGE,
  SYSTEM_AUDIO_DEVICE_ID,
  useAudioInput,
} from './useAudioInput';
import type { NativeLevelsAnalyser } from './nativeAnalysers';
import { showAlert } from '../ui/alerts';

vi.mock('../ui/alerts', () => ({ showAlert: vi.fn() }));
const alertSpy = vi.mocked(showAlert);
beforeEach(() => {
  localStorage.clear();
  alertSpy.mockClear();
});
afterEach(() => {
  delete window.__SIVRA_HOST__;
  vi.useRealTimers();
});

function nativeHost(extra: Record<string, unknown> = {}): FakeHost {
  const host = createFakeHost({
    list_audio_devices: [{ id: 'Mic A', name: 'Mic A' }, { id: 'Monitor of Desk', name: 'Monitor of Desk' }],
    request_screen_recording_permission: true,
    stop_audio_capture: null,
    start_audio_capture: null,
    stop_system_audio_capture: null,
    start_system_audio_capture: null,
    ...extra,
  });
  window.__SIVRA_HOST__ = host;
  return host;
}

describe('audio input inside the application', () => {
  it('first start with nothing stored takes the system-audio path', async () => {
    const host = nativeHost();
    const hook = await renderHook(() => useAudioInput());
    host.calls.length = 0;
    let ok = false;
    await act(async () => {
      ok = await hook.current.initAudio();
    });
    expect(ok).toBe(true);
    expect(host.calls.map((c) => `${c.kind}:${c.name}`)).toEqual([
      'listen:audio-levels',
      'invoke:request_screen_recording_permission',
      'invoke:stop_audio_capture',
      'invoke:start_system_audio_capture',
      'invoke:list_audio_devices',
    ]);
    const s = hook.current.audioState;
    expect(s.isInitialized).toBe(true);
    expect(s.currentDeviceId).toBe('');
    expect(s.dataArray?.length).toBe(256);
    expect(s.beatDataArray?.length).toBe(128);
    expect(s.devices.map((d) => d.deviceId)).toEqual([SYSTEM_AUDIO_DEVICE_ID, 'Mic A', 'Monitor of Desk']);
    expect(localStorage.getItem(LAST_AUDIO_DEVICE_KEY)).toBeNull();
  });

  it.each([
    ['Mic A', ['list_audio_devices', 'stop_system_audio_capture', 'start_audio_capture', 'list_audio_devices']],
    [SYSTEM_AUDIO_DEVICE_ID, ['request_screen_recording_permission', 'stop_audio_capture', 'start_system_audio_capture', 'list_audio_devices']],
  ])('a stored %s chooses its path and is kept', async (stored, expected) => {
    localStorage.setItem(LAST_AUDIO_DEVICE_KEY, stored);
    const host = nativeHost();
    const hook = await renderHook(() => useAudioInput());
    await act(async () => void (await hook.current.initAudio()));
    expect(commandNames(host)).toEqual(expected);
    if (stored === 'Mic A') expect(host.calls.find((c) => c.name === 'start_audio_capture')?.args).toEqual({ deviceName: 'Mic A' });
    expect(hook.current.audioState.currentDeviceId).toBe(stored);
  });

  const SYSTEM_START = ['request_screen_recording_permission', 'stop_audio_capture', 'start_system_audio_capture', 'list_audio_devices'];
  const USB_GONE = new HostRejection("Device 'USB Interface' not found");
  it.each([
    ['no longer listed', {}, ['list_audio_devices', ...SYSTEM_START]],
    [
      'listed but gone when the capture opens',
      { list_audio_devices: [{ id: 'USB Interface', name: 'USB Interface' }], start_audio_capture: USB_GONE },
      ['list_audio_devices', 'stop_system_audio_capture', 'start_audio_capture', ...SYSTEM_START],
    ],
    [
      'unlisted because the list failed, then not found',
      { list_audio_devices: new HostRejection('no server'), start_audio_capture: USB_GONE },
      ['list_audio_devices', 'stop_system_audio_capture', 'start_audio_capture', ...SYSTEM_START],
    ],
  ])('a stored device %s is forgotten with a notice and the start goes on as a first run', async (_name, extra, expected) => {
    localStorage.setItem(LAST_AUDIO_DEVICE_KEY, 'USB Interface');
    const host = nativeHost(extra);
    const notices: string[] = [];
    const hook = await renderHook(() => useAudioInput({ onNotice: (t) => notices.push(t) }));
    let ok = false;
    await act(async () => {
      ok = await hook.current.initAudio();
    });
    expect(ok).toBe(true);
    expect(alertSpy).not.toHaveBeenCalled();
    expect(commandNames(host)).toEqual(expected);
    expect(notices).toEqual([missingDeviceNotice('USB Interface')]);
    expect(notices[0]).toContain("'USB Interface' not found");
    expect(localStorage.getItem(LAST_AUDIO_DEVICE_KEY)).toBeNull();
    expect(hook.current.audioState).toMatchObject({ isInitialized: true, currentDeviceId: '' });
  });

  it('a device the user picks that is not found still alerts, and a stored device is kept on other failures', async () => {
    localStorage.setItem(LAST_AUDIO_DEVICE_KEY, 'Mic A');
    nativeHost({ start_audio_capture: new HostRejection("Device 'USB Interface' not found") });
    const notices: string[] = [];
    const hook = await renderHook(() => useAudioInput({ onNotice: (t) => notices.push(t) }));
    await act(async () => void (await hook.current.initAudio('USB Interface')));
    expect(alertSpy).toHaveBeenCalledWith("Failed to start audio capture: Device 'USB Interface' not found");
    expect(localStorage.getItem(LAST_AUDIO_DEVICE_KEY)).toBe('Mic A');

    nativeHost({ start_audio_capture: new HostRejection('Failed to connect to the sound server') });
    await act(async () => void (await hook.current.initAudio()));
    expect(alertSpy).toHaveBeenLastCalledWith('Failed to start audio capture: Failed to connect to the sound server');
    expect(localStorage.getItem(LAST_AUDIO_DEVICE_KEY)).toBe('Mic A');
    expect(notices).toEqual([]);
    expect(hook.current.audioState.isInitialized).toBe(false);
  });

  it('with no output to listen to says what is missing, opens nothing and stays on the start screen', async () => {
    const host = nativeHost({ request_screen_recording_permission: false });
    const hook = await renderHook(() => useAudioInput());
    let ok = true;
    await act(async () => {
      ok = await hook.current.initAudio();
    });
    expect(ok).toBe(false);
    expect(commandNames(host)).toEqual(['request_screen_recording_permission']);
    expect(alertSpy).toHaveBeenCalledWith(NO_OUTPUT_MESSAGE);
    expect(hook.current.audioState.isInitialized).toBe(false);
  });

  it('with no sound server says so instead of asking for a permission, and a later press starts', async () => {
    const NO_SERVER = 'No PulseAudio server is running: start it and press Start again';
    const host = nativeHost({ request_screen_recording_permission: new HostRejection(NO_SERVER) });
    const hook = await renderHook(() => useAudioInput());
    let ok = true;
    await act(async () => {
      ok = await hook.current.initAudio();
    });
    expect(ok).toBe(false);
    expect(alertSpy).toHaveBeenCalledTimes(1);
    expect(alertSpy).toHaveBeenCalledWith(NO_SERVER);
    expect(commandNames(host)).toEqual(['request_screen_recording_permission']);
    expect(hook.current.audioState.isInitialized).toBe(false);

    host.answers.set('request_screen_recording_permission', true);
    await act(async () => {
      ok = await hook.current.initAudio();
    });
    expect(ok).toBe(true);
    expect(commandNames(host).slice(1)).toEqual(SYSTEM_START);
    expect(hook.current.audioState.isInitialized).toBe(true);
    expect(alertSpy).toHaveBeenCalledTimes(1);
  });

  it('tells the performer when the capture is lost and when it is back, until unmounted', async () => {
    const host = nativeHost();
    const notices: string[] = [];
    const hook = await renderHook(() => useAudioInput({ onNotice: (t) => notices.push(t) }));
    await act(async () => void (await hook.current.initAudio()));
    await act(async () => {
      host.deliver('audio-capture-lost', { source: 'system-audio', error: 'Audio stream error: Connection terminated' });
      host.deliver('audio-capture-restored', { source: 'system-audio' });
    });
    expect(notices).toEqual([CAPTURE_LOST_NOTICE, CAPTURE_RESTORED_NOTICE]);
    expect(alertSpy).not.toHaveBeenCalled();
    await hook.unmount();
    expect(host.listenerCount('audio-capture-lost')).toBe(0);
    expect(host.listenerCount('audio-capture-restored')).toBe(0);
  });

  // A device run and a system-audio run die together when the server goes; they come back one
  // at a time, and the state must not say "back" while one of them is still away.
  it('keeps the capture lost from the loss until every lost run is back', async () => {
    const host = nativeHost();
    const hook = await renderHook(() => useAudioInput());
    await act(async () => void (await hook.current.initAudio()));
    const deliver = (event: string, source: string) =>
      act(async () => host.deliver(event, { source, error: 'Audio stream error: Connection terminated' }));
    const steps: [string, string, boolean][] = [
      ['audio-capture-lost', 'system-audio', true],
      ['audio-capture-lost', '', true],
      ['audio-capture-restored', 'system-audio', true],
      ['audio-capture-lost', 'system-audio', true],
      ['audio-capture-restored', '', true],
      ['audio-capture-restored', 'system-audio', false],
    ];
    const seen: boolean[] = [hook.current.audioState.captureLost];
    for (const [event, source] of steps) {
      await deliver(event, source);
      seen.push(hook.current.audioState.captureLost);
    }
    expect(seen).toEqual([false, ...steps.map(([, , lost]) => lost)]);
    await hook.unmount();
  });

  // A run stopped while it reconnects (the user picked another input) never reports back.
  it('a start that succeeds while a capture is lost clears it; a refused one leaves it', async () => {
    const host = nativeHost();
    const hook = await renderHook(() => useAudioInput());
    await act(async () => void (await hook.current.initAudio('Mic A')));
    await act(async () => host.deliver('audio-capture-lost', { source: 'Mic A', error: 'Audio stream error: Connection terminated' }));
    expect(hook.current.audioState.captureLost).toBe(true);

    host.answers.set('start_system_audio_capture', new HostRejection('Failed to connect to the sound server'));
    await act(async () => void (await hook.current.changeDevice(SYSTEM_AUDIO_DEVICE_ID)));
    expect(alertSpy).toHaveBeenCalledTimes(1);
    expect(hook.current.audioState.captureLost).toBe(true);

    host.answers.set('start_system_audio_capture', null);
    await act(async () => void (await hook.current.changeDevice(SYSTEM_AUDIO_DEVICE_ID)));
    expect(hook.current.audioState).toMatchObject({ currentDeviceId: SYSTEM_AUDIO_DEVICE_ID, captureLost: false });
    await hook.unmount();
  });

  it.each([
    ['start_audio_capture', 'Mic A', 'Failed to start audio capture: no such device'],
    ['start_system_audio_capture', undefined, 'Failed to start audio capture: no such device'],
    ['request_screen_recording_permission', undefined, 'no such device'],
  ])('a refused %s alerts and answers false', async (command, device, text) => {
    nativeHost({ [command]: new HostRejection('no such device') });
    const hook = await renderHook(() => useAudioInput());
    let ok = true;
    await act(async () => {
      ok = await hook.current.initAudio(device);
    });
    expect(ok).toBe(false);
    expect(alertSpy).toHaveBeenCalledWith(text);
    expect(hook.current.audioState.isInitialized).toBe(false);
  });

  it('feeds audio-levels payloads to the levels analyser and the beat grid', async () => {
    const host = nativeHost();
    const hook = await renderHook(() => useAudioInput());
    await act(async () => void (await hook.current.initAudio('Mic A')));
    host.deliver('audio-levels', { bass: 100, mid: 0, high: 0, energy: 0, bpm: 126, beat_phase: 0.25, now_ms: 480 });
    const levels = hook.current.audioState.analyser as NativeLevelsAnalyser;
    expect(levels.prevBass).toBe(100);
    expect(hook.current.beatGridRef.current).toMatchObject({ bpm: 126, beatPhase: 0.25, nowMs: 480 });
    host.deliver('audio-levels', { bass: 10, mid: 0, high: 0, energy: 0 });
    expect(hook.current.beatGridRef.current.bpm).toBeUndefined();
  });

  it('a device change drops the old subscription; unmount stops only system audio', async () => {
    const host = nativeHost();
    const hook = await renderHook(() => useAudioInput());
    await act(async () => void (await hook.current.initAudio()));
    const firstLevels = hook.current.audioState.analyser;
    await act(async () => void (await hook.current.changeDevice('Mic A')));
    expect(host.listenerCount('audio-levels')).toBe(1);
    expect(hook.current.audioState.analyser).toBe(firstLevels);
    expect(localStorage.getItem(LAST_AUDIO_DEVICE_KEY)).toBe('Mic A');
    host.calls.length = 0;
    await hook.unmount();
    await until(() => commandNames(host).length > 0 && host.listenerCount('audio-levels') === 0, 'the unmount to stop');
    expect(commandNames(host)).toEqual(['stop_system_audio_capture']);
    expect(host.listenerCount('audio-levels')).toBe(0);
  });

  it('two starts at once leave exactly one audio-levels subscription', async () => {
    const host = nativeHost();
    const hook = await renderHook(() => useAudioInput());
    await act(async () => void (await Promise.all([hook.current.initAudio('Mic A'), hook.current.initAudio('Mic A')])));
    expect(host.listenerCount('audio-levels')).toBe(1);
    expect(hook.current.audioState.isInitialized).toBe(true);
    await hook.unmount();
    await until(() => host.listenerCount('audio-levels') === 0, 'the subscription to end');
  });
});

describe('audio input in a browser', () => {
  function browserMedia() {
    const streams: FakeStream[] = [];
    const media = {
      failing: false,
      getUserMedia: vi.fn(async () => {
        if (media.failing) throw new DOMException('Requested device not found', 'NotFoundError');
        const stream = new FakeStream([new FakeTrack('audio')]);
        streams.push(stream);
        return stream;
      }),
      enumerateDevices: vi.fn(async () => [
        { kind: 'audioinput', deviceId: 'abcdef123', label: '', groupId: '' },
        { kind: 'videoinput', deviceId: 'cam', label: 'Cam', groupId: '' },
      ]),
    };
    installFakeMedia(media);
    return { media, streams };
  }

  it('builds the analysers and lists inputs with a fallback label', async () => {
    const { media } = browserMedia();
    const hook = await renderHook(() => useAudioInput());
    let ok = false;
    await act(async () => {
      ok = await hook.current.initAudio();
    });
    expect(ok).toBe(true);
    expect(media.getUserMedia).toHaveBeenCalledWith({ audio: true, video: false });
    const s = hook.current.audioState;
    expect(s.dataArray?.length).toBe(128);
    expect((s.analyser as unknown as FakeAnalyser).smoothingTimeConstant).toBe(0);
    expect(s.devices).toEqual([{ deviceId: 'abcdef123', label: 'Microphone abcde...' }]);
    await hook.unmount();
  });

  it.each([
    ['abcdef123', { audio: { deviceId: { exact: 'abcdef123' } }, video: false }],
    ['unplugged-mic', { audio: true, video: false }],
  ])('a stored %s is used only when that input exists now', async (stored, request) => {
    const { media } = browserMedia();
    localStorage.setItem(LAST_AUDIO_DEVICE_KEY, stored);
    const hook = await renderHook(() => useAudioInput());
    await act(async () => void (await hook.current.initAudio()));
    expect(media.getUserMedia).toHaveBeenCalledWith(request);
    await hook.unmount();
  });

  it('refused permission at the start button alerts once', async () => {
    const { media } = browserMedia();
    media.failing = true;
    const hook = await renderHook(() => useAudioInput());
    await act(async () => void (await hook.current.initAudio()));
    expect(alertSpy).toHaveBeenCalledWith('Could not access microphone. Please ensure permissions are granted.');
    await hook.unmount();
  });

  it('an unplugged microphone is retried quietly with growing delays', async () => {
    vi.useFakeTimers();
    const { media, streams } = browserMedia();
    FakeAnalyser.level = 10;
    const hook = await renderHook(() => useAudioInput());
    await act(async () => void (await hook.current.initAudio()));
    expect(media.getUserMedia).toHaveBeenCalledTimes(1);

    // the microphone goes away: its track ends and every new request fails
    streams[0].tracks[0].readyState = 'ended';
    media.failing = true;
    const attemptsAt: number[] = [];
    media.getUserMedia.mockImplementation(async () => {
      attemptsAt.push(Date.now());
      throw new DOMException('Requested device not found', 'NotFoundError');
    });
    const start = Date.now();
    for (let i = 0; i < 120; i++) {
      await act(async () => vi.advanceTimersByTime(1000));
    }
    expect(alertSpy).not.toHaveBeenCalled();
    const gaps = attemptsAt.slice(1).map((t, i) => t - attemptsAt[i]);
    expect(attemptsAt[0] - start).toBeLessThanOrEqual(2000);
    // each wait at least as long as the one before, and growing beyond the 2 s tick
    expect(gaps.every((g, i) => i === 0 || g >= gaps[i - 1])).toBe(true);
    expect(gaps[gaps.length - 1]).toBeGreaterThanOrEqual(32000);
    expect(attemptsAt.length).toBeLessThan(10);

    // plugged back in: the next attempt succeeds and the delays start over
    media.getUserMedia.mockImplementation(async () => {
      const stream = new FakeStream([new FakeTrack('audio')]);
      streams.push(stream);
      return stream;
    });
    for (let i = 0; i < 70; i++) await act(async () => vi.advanceTimersByTime(1000));
    expect(hook.current.audioState.isInitialized).toBe(true);
    expect(streams.length).toBe(2);
    await hook.unmount();
    await act(async () => vi.advanceTimersByTime(10));
    expect(streams[1].tracks[0].stopped).toBe(true);
  });

  function heldRequests(media: ReturnType<typeof browserMedia>['media']) {
    const pending: ((stream: FakeStream) => void)[] = [];
    const given: FakeStream[] = [];
    media.getUserMedia.mockImplementation(
      () =>
        new Promise<FakeStream>((resolve) => {
          pending.push(resolve);
        }),
    );
    const answer = (i: number) => {
      const stream = new FakeStream([new FakeTrack('audio')]);
      given.push(stream);
      pending[i](stream);
      return stream;
    };
    return { answer, given };
  }

  it('of two overlapping starts only the newer keeps its microphone stream', async () => {
    const { media } = browserMedia();
    const { answer } = heldRequests(media);
    const hook = await renderHook(() => useAudioInput());
    let first: Promise<boolean> = Promise.resolve(true);
    let second: Promise<boolean> = Promise.resolve(true);
    await act(async () => {
      first = hook.current.initAudio();
      second = hook.current.changeDevice('abcdef123').then(() => true);
    });
    await flush();
    const older = answer(0);
    const newer = answer(1);
    await act(async () => {
      await first;
      await second;
    });
    expect(older.tracks[0].stopped).toBe(true);
    expect(newer.tracks[0].stopped).toBe(false);
    expect(alertSpy).not.toHaveBeenCalled();
    await hook.unmount();
    await until(() => newer.tracks[0].stopped, 'the newer stream to stop');
  });

  it('a first start still looking up the stored input leaves a newer start\'s stream alone', async () => {
    const { media, streams } = browserMedia();
    localStorage.setItem(LAST_AUDIO_DEVICE_KEY, 'abcdef123');
    let release: () => void = () => undefined;
    const inputs = await media.enumerateDevices();
    media.enumerateDevices.mockImplementationOnce(() => new Promise((r) => (release = () => r(inputs))));
    const hook = await renderHook(() => useAudioInput());
    let first: Promise<boolean> = Promise.resolve(true);
    await act(async () => {
      first = hook.current.initAudio();
      await hook.current.changeDevice('abcdef123');
    });
    expect(streams.length).toBe(1);
    release();
    let ok = true;
    await act(async () => {
      ok = await first;
    });
    expect(ok).toBe(false);
    expect(streams.length).toBe(1);
    expect(streams[0].tracks[0].stopped).toBe(false);
    await hook.unmount();
  });

  it('the watchdog leaves alone a device change still waiting for its microphone', async () => {
    vi.useFakeTimers();
    const { media } = browserMedia();
    FakeAnalyser.level = 10;
    const hook = await renderHook(() => useAudioInput());
    await act(async () => void (await hook.current.initAudio()));
    const { answer } = heldRequests(media);
    let changed: Promise<void> = Promise.resolve();
    await act(async () => {
      changed = hook.current.changeDevice('abcdef123');
    });
    // the permission prompt stays open for a while
    for (let i = 0; i < 6; i++) await act(async () => vi.advanceTimersByTime(1000));
    const chosen = answer(0);
    await act(async () => void (await changed));
    expect(media.getUserMedia).toHaveBeenCalledTimes(2);
    expect(media.getUserMedia).toHaveBeenLastCalledWith({ audio: { deviceId: { exact: 'abcdef123' } }, video: false });
    expect(chosen.tracks[0].stopped).toBe(false);
    expect(hook.current.audioState.currentDeviceId).toBe('abcdef123');
    await hook.unmount();
    await act(async () => vi.advanceTimersByTime(10));
  });

  it('a microphone granted after unmount is closed and no watchdog starts', async () => {
    vi.useFakeTimers();
    const { media } = browserMedia();
    const { answer } = heldRequests(media);
    const hook = await renderHook(() => useAudioInput());
    let started: Promise<boolean> = Promise.resolve(true);
    await act(async () => {
      started = hook.current.initAudio();
    });
    await hook.unmount();
    await act(async () => vi.advanceTimersByTime(10));
    const late = answer(0);
    await act(async () => void (await started));
    expect(late.tracks[0].stopped).toBe(true);
    // a running watchdog would ask for the ended microphone again
    for (let i = 0; i < 10; i++) await act(async () => vi.advanceTimersByTime(1000));
    expect(media.getUserMedia).toHaveBeenCalledTimes(1);
  });

  it('silence restarts the input at most three times until sound returns', async () => {
    vi.useFakeTimers();
    const { media } = browserMedia();
    FakeAnalyser.level = 0;
    const hook = await renderHook(() => useAudioInput());
    await act(async () => void (await hook.current.initAudio()));
    for (let i = 0; i < 120; i++) await act(async () => vi.advanceTimersByTime(1000));
    expect(media.getUserMedia).toHaveBeenCalledTimes(1 + 3);
    await hook.unmount();
    await flush();
  });
});
