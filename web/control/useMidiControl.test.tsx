// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { createFakeHost, type FakeHost } from '../testing/fakeHost';
import { flush, renderHook } from '../testing/renderHook';
import { defaultVisualizerParams } from '../visuals/visualizerParams';
import { MIDI_ENABLED_STORAGE_KEY, MIDI_MAPPINGS_STORAGE_KEY } from './midiMapping';
import { useMidiControl } from './useMidiControl';

let host: FakeHost;

beforeEach(() => {
  localStorage.clear();
  host = createFakeHost({ init_midi_async: null, stop_midi_listener: null });
  window.__SIVRA_HOST__ = host;
});
afterEach(() => {
  delete window.__SIVRA_HOST__;
  document.body.innerHTML = '';
});

const devices = [{ id: 0, name: 'Pads' }];

async function setup() {
  const onAction = vi.fn();
  const alert = vi.fn();
  const hook = await renderHook(() => useMidiControl(onAction, { storage: localStorage, alert }));
  return { hook, onAction, alert };
}

async function start(hook: Awaited<ReturnType<typeof setup>>['hook']) {
  let launched = false;
  await act(async () => {
    launched = await hook.current.initMidi();
  });
  return launched;
}

function cc(control: number, value: number) {
  host.deliver('midi-message', { status: 0xb0, control, value, message_type: 'cc' });
}

describe('useMidiControl inside the application', () => {
  it('starts through the core and is enabled by its success outcome', async () => {
    const { hook } = await setup();
    expect(hook.current.midiState.isSupported).toBe(true);
    expect(await start(hook)).toBe(true);
    expect(hook.current.midiState.isInitializing).toBe(true);
    expect(host.calls.some((c) => c.kind === 'invoke' && c.name === 'init_midi_async')).toBe(true);
    await act(async () => host.deliver('midi-init-complete', { success: true, devices, error: null }));
    expect(hook.current.midiState).toMatchObject({
      isEnabled: true,
      isInitializing: false,
      devices: [{ id: '0', name: 'Pads', manufacturer: 'Unknown' }],
    });
    expect(localStorage.getItem(MIDI_ENABLED_STORAGE_KEY)).toBe('true');
    await hook.unmount();
    expect(host.calls.some((c) => c.kind === 'invoke' && c.name === 'stop_midi_listener')).toBe(true);
  });

  it('a second start while one is in progress does nothing', async () => {
    const { hook } = await setup();
    expect(await start(hook)).toBe(true);
    expect(await start(hook)).toBe(false);
    expect(host.calls.filter((c) => c.name === 'init_midi_async')).toHaveLength(1);
  });

  it('a real success after the time-out failure still enables MIDI', async () => {
    const { hook, alert } = await setup();
    await start(hook);
    await act(async () =>
      host.deliver('midi-init-complete', { success: false, devices: [], error: 'MIDI initialization timed out (30s)' }),
    );
    expect(alert).toHaveBeenCalledWith('MIDI initialization timed out (30s)');
    expect(hook.current.midiState.isEnabled).toBe(false);
    await act(async () => host.deliver('midi-init-complete', { success: true, devices, error: null }));
    expect(hook.current.midiState.isEnabled).toBe(true);
    expect(alert).toHaveBeenCalledTimes(1);
    expect(host.listenerCount('midi-init-complete')).toBe(0);
  });

  it('a failure without text shows the generic alert and allows another start', async () => {
    const { hook, alert } = await setup();
    await start(hook);
    await act(async () => host.deliver('midi-init-complete', { success: false, devices: [], error: null }));
    expect(alert).toHaveBeenCalledWith('MIDI initialization failed');
    expect(await start(hook)).toBe(true);
  });

  it('repeated reconnects leave one message listener, so a move acts once', async () => {
    const { hook, onAction } = await setup();
    localStorage.setItem(
      MIDI_MAPPINGS_STORAGE_KEY,
      JSON.stringify([['cc:7', { control: 7, parameter: 'nrgGain', min: 0, max: 5, messageType: 'cc' }]]),
    );
    for (let i = 0; i < 3; i++) {
      await start(hook);
      await act(async () => host.deliver('midi-init-complete', { success: true, devices, error: null }));
    }
    expect(host.listenerCount('midi-message')).toBe(1);
    await act(async () => cc(7, 127));
    expect(onAction).toHaveBeenCalledTimes(1);
    expect(onAction).toHaveBeenCalledWith('nrgGain', 5);
  });

  it('learning maps the moved control, acts at once, and replaces the key and the parameter', async () => {
    const { hook, onAction } = await setup();
    await start(hook);
    await act(async () => host.deliver('midi-init-complete', { success: true, devices, error: null }));

    await act(async () => hook.current.startLearn('videoScale'));
    await act(async () => cc(7, 127));
    expect(onAction).toHaveBeenLastCalledWith('videoScale', 10);
    expect(hook.current.isLearning).toBe(false);

    await act(async () => hook.current.startLearn('nrgGain'));
    await act(async () => cc(7, 0));
    await act(async () => hook.current.startLearn('nrgGain'));
    await act(async () => host.deliver('midi-message', { status: 0x91, control: 36, value: 100, message_type: 'note' }));
    const stored = JSON.parse(localStorage.getItem(MIDI_MAPPINGS_STORAGE_KEY)!);
    expect(stored).toEqual([['note:36', { control: 36, parameter: 'nrgGain', min: 0, max: 5, messageType: 'note' }]]);

    onAction.mockClear();
    await act(async () => cc(7, 90));
    expect(onAction).not.toHaveBeenCalled();
    expect(hook.current.midiState.unmappedControl).toEqual({ control: 7, type: 'cc' });
    await act(async () => hook.current.startLearn('complexity'));
    expect(hook.current.midiState.unmappedControl).toBeNull();
  });

  it('the same control on another channel drives the same mapping', async () => {
    const { hook, onAction } = await setup();
    await start(hook);
    await act(async () => host.deliver('midi-init-complete', { success: true, devices, error: null }));
    await act(async () => hook.current.startLearn('complexity'));
    await act(async () => host.deliver('midi-message', { status: 0xb0, control: 3, value: 0, message_type: 'cc' }));
    await act(async () => host.deliver('midi-message', { status: 0xbf, control: 3, value: 127, message_type: 'cc' }));
    expect(onAction).toHaveBeenLastCalledWith('complexity', 5);
  });

  it('clearing the mappings stores an empty list and leaves learn mode alone', async () => {
    const { hook } = await setup();
    await act(async () => hook.current.startLearn('complexity'));
    await act(async () => hook.current.clearMappings());
    expect(localStorage.getItem(MIDI_MAPPINGS_STORAGE_KEY)).toBe('[]');
    expect(hook.current.learningParameter).toBe('complexity');
  });

  it('a toggle mapped to a note starts from the synced setting', async () => {
    const { hook, onAction } = await setup();
    localStorage.setItem(
      MIDI_MAPPINGS_STORAGE_KEY,
      JSON.stringify([['note:40', { control: 40, parameter: 'rotateX', min: 0, max: 1, messageType: 'note' }]]),
    );
    await start(hook);
    await act(async () => host.deliver('midi-init-complete', { success: true, devices, error: null }));
    hook.current.syncToggleStates({ ...defaultVisualizerParams, rotateX: true });
    await act(async () => host.deliver('midi-message', { status: 0x90, control: 40, value: 99, message_type: 'note' }));
    expect(onAction).toHaveBeenLastCalledWith('rotateX', 0);
  });
});

describe('useMidiControl in a browser', () => {
  beforeEach(() => {
    delete window.__SIVRA_HOST__;
  });

  it('without Web MIDI it is unsupported and a start alerts', async () => {
    const { hook, alert } = await setup();
    expect(hook.current.midiState.isSupported).toBe(false);
    expect(await start(hook)).toBe(false);
    expect(alert).toHaveBeenCalledWith('MIDI not supported in this browser. Try Chrome, Edge, or Opera.');
    expect(hook.current.midiState.isInitializing).toBe(false);
  });

  it('attaches one handler per input and acts on its messages', async () => {
    const listeners = new Set<(e: { data: Uint8Array }) => void>();
    const input = {
      id: 'in-1',
      name: 'Knobs',
      manufacturer: null,
      type: 'input',
      addEventListener: (_: string, h: (e: { data: Uint8Array }) => void) => listeners.add(h),
      removeEventListener: (_: string, h: (e: { data: Uint8Array }) => void) => listeners.delete(h),
    };
    const access = { inputs: new Map([['in-1', input]]), onstatechange: null };
    Object.defineProperty(navigator, 'requestMIDIAccess', { value: async () => access, configurable: true });
    localStorage.setItem(
      MIDI_MAPPINGS_STORAGE_KEY,
      JSON.stringify([['cc:1', { control: 1, parameter: 'themeUp', min: 0, max: 1, messageType: 'cc' }]]),
    );
    try {
      const { hook, onAction } = await setup();
      await start(hook);
      await start(hook);
      expect(hook.current.midiState.devices).toEqual([{ id: 'in-1', name: 'Knobs', manufacturer: 'Unknown' }]);
      expect(listeners.size).toBe(1);
      await act(async () => [...listeners].forEach((h) => h({ data: Uint8Array.from([0xb0, 1, 127]) })));
      expect(onAction).toHaveBeenCalledWith('themeUp', 1);
      await hook.unmount();
      expect(listeners.size).toBe(0);
    } finally {
      delete (navigator as { requestMIDIAccess?: unknown }).requestMIDIAccess;
    }
    await flush();
  });
});
