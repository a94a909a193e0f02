import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText, invoke, isNativeHost, listen } from '../host/host';
import { showAlert } from '../ui/alerts';
import type { VisualizerParams } from '../visuals/visualizerParams';
import {
  learnMapping,
  loadMidiMappings,
  mappingKey,
  MIDI_ENABLED_STORAGE_KEY,
  parseBrowserMidiMessage,
  saveMidiMappings,
  scaleMidiValue,
  type MidiInput,
  type MidiMapping,
  type MidiMessageType,
} from './midiMapping';
import { midiParamRange, MIDI_TOGGLE_PARAMS } from './midiParams';

export interface MidiDevice {
  id: string;
  name: string;
  manufacturer: string;
}

export interface MidiState {
  isSupported: boolean;
  isEnabled: boolean;
  isInitializing: boolean;
  devices: MidiDevice[];
  mappings: ReadonlyMap<string, MidiMapping>;
  lastMessage: { control: number; value: number; type: MidiMessageType } | null;
  unmappedControl: { control: number; type: MidiMessageType } | null;
  learningParameter: string | null;
}

interface MidiInitResult {
  success: boolean;
  devices: { id: number; name: string }[];
  error: string | null;
}

interface MidiMessagePayload {
  status: number;
  control: number;
  value: number;
  message_type: MidiMessageType;
}

export const MIDI_HOST_UNAVAILABLE = 'MIDI is not available: the application interfaces could not be loaded.';

export interface MidiControlOptions {
  storage?: Storage;
  alert?: (text: string) => void;
}

export interface MidiControl {
  midiState: MidiState;
  initMidi: () => Promise<boolean>;
  startLearn: (parameter: string) => void;
  cancelLearn: () => void;
  clearMappings: () => void;
  clearUnmappedNotification: () => void;
  wasPreviouslyEnabled: () => boolean;
  syncToggleStates: (settings: VisualizerParams) => void;
  isLearning: boolean;
  learningParameter: string | null;
}

const initialState: MidiState = {
  isSupported: false,
  isEnabled: false,
  isInitializing: false,
  devices: [],
  mappings: new Map(),
  lastMessage: null,
  unmappedControl: null,
  learningParameter: null,
};

/**
 * MIDI input for the visuals: messages from the application's MIDI listener (or Web MIDI in a
 * browser), learn mode, and the stored mappings that turn a control into a setting or action.
 * Nothing starts MIDI but `initMidi`.
 */
export function useMidiControl(
  onAction: (parameter: string, value: number) => void,
  options: MidiControlOptions = {},
): MidiControl {
  const storage = options.storage ?? window.localStorage;
  const tell = options.alert ?? showAlert;

  const [midiState, setMidiState] = useState<MidiState>(initialState);

  // The message handler is attached once and outlives renders, so it reads everything here.
  const onActionRef = useRef(onAction);
  onActionRef.current = onAction;
  const mappingsRef = useRef<ReadonlyMap<string, MidiMapping>>(new Map());
  const learningRef = useRef<string | null>(null);
  const toggleStates = useRef(new Map<string, boolean>());
  const starting = useRef(false);
  const hostLoaded = useRef(false);
  const unlistenMessages = useRef<(() => void) | null>(null);
  const unlistenOutcome = useRef<(() => void) | null>(null);
  const browserInputs = useRef<MIDIInput[]>([]);
  const mounted = useRef(true);

  const update = useCallback((patch: Partial<MidiState>) => {
    if (mounted.current) setMidiState((s) => ({ ...s, ...patch }));
  }, []);

  const setMappings = useCallback(
    (mappings: ReadonlyMap<string, MidiMapping>) => {
      mappingsRef.current = mappings;
      update({ mappings });
    },
    [update],
  );

  const handleInput = useCallback(
    (input: MidiInput) => {
      const key = mappingKey(input.type, input.control);
      const lastMessage = { control: input.control, value: input.value, type: input.type };
      const learning = learningRef.current;
      if (learning !== null) {
        const { min, max } = midiParamRange(learning);
        const mapping: MidiMapping = { control: input.control, parameter: learning, min, max, messageType: input.type };
        const next = learnMapping(mappingsRef.current, key, mapping);
        saveMidiMappings(storage, next);
        learningRef.current = null;
        mappingsRef.current = next;
        update({ lastMessage, mappings: next, learningParameter: null, unmappedControl: null });
        onActionRef.current(learning, scaleMidiValue(mapping, input, toggleStates.current));
        return;
      }
      const mapping = mappingsRef.current.get(key);
      if (mapping) {
        update({ lastMessage });
        onActionRef.current(mapping.parameter, scaleMidiValue(mapping, input, toggleStates.current));
      } else {
        update({ lastMessage, unmappedControl: { control: input.control, type: input.type } });
      }
    },
    [storage, update],
  );

  const onBrowserMessage = useCallback(
    (event: MIDIMessageEvent) => {
      const input = parseBrowserMidiMessage(event.data);
      if (input) handleInput(input);
    },
    [handleInput],
  );

  const attachBrowserInputs = useCallback(() => {
    for (const input of browserInputs.current) {
      input.removeEventListener('midimessage', onBrowserMessage);
      input.addEventListener('midimessage', onBrowserMessage);
    }
  }, [onBrowserMessage]);

  const enable = useCallback(
    (devices: MidiDevice[]) => {
      const mappings = loadMidiMappings(storage);
      mappingsRef.current = mappings;
      try {
        storage.setItem(MIDI_ENABLED_STORAGE_KEY, 'true');
      } catch {
        // not remembered; MIDI still works
      }
      update({ devices, mappings, isEnabled: true, isInitializing: false });
    },
    [storage, update],
  );

  const fail = useCallback(
    (text: string) => {
      starting.current = false;
      update({ isInitializing: false });
      tell(text);
    },
    [tell, update],
  );

  const startNative = useCallback(async (): Promise<boolean> => {
    let outcomeSeen = false;
    let unlistenThis: (() => void) | null = null;
    try {
      unlistenMessages.current?.();
      unlistenMessages.current = null;
      // A start replaces whatever outcome an earlier start was still waiting for.
      unlistenOutcome.current?.();
      unlistenOutcome.current = null;
      unlistenThis = await listen<MidiInitResult>('midi-init-complete', (result) => {
        if (result.success) {
          // A success also counts after a time-out notice came first: the listener stays for it.
          unlistenThis?.();
          if (unlistenOutcome.current === unlistenThis) unlistenOutcome.current = null;
          outcomeSeen = true;
          starting.current = false;
          enable(
            (result.devices ?? []).map((d) => ({ id: String(d.id), name: d.name, manufacturer: 'Unknown' })),
          );
        } else if (!outcomeSeen) {
          outcomeSeen = true;
          fail(result.error || 'MIDI initialization failed');
        }
      });
      unlistenOutcome.current = unlistenThis;
      unlistenMessages.current = await listen<MidiMessagePayload>('midi-message', (payload) => {
        handleInput({ type: payload.message_type, control: payload.control, value: payload.value / 127 });
      });
      hostLoaded.current = true;
    } catch {
      unlistenThis?.();
      fail(MIDI_HOST_UNAVAILABLE);
      return false;
    }
    await invoke('init_midi_async');
    return true;
  }, [enable, fail, handleInput]);

  const startBrowser = useCallback(async (): Promise<boolean> => {
    if (typeof navigator.requestMIDIAccess !== 'function') {
      fail('MIDI not supported in this browser. Try Chrome, Edge, or Opera.');
      return false;
    }
    const access = await navigator.requestMIDIAccess({ sysex: false });
    const inputs = [...access.inputs.values()];
    if (inputs.length === 0) {
      fail('No MIDI devices found. Connect a MIDI controller and try again.');
      return false;
    }
    for (const input of browserInputs.current) input.removeEventListener('midimessage', onBrowserMessage);
    browserInputs.current = inputs;
    attachBrowserInputs();
    access.onstatechange = (event) => {
      const port = (event as MIDIConnectionEvent).port;
      if (port?.type === 'input' && port.state === 'connected') attachBrowserInputs();
    };
    starting.current = false;
    enable(inputs.map((i) => ({ id: i.id, name: i.name ?? 'Unknown', manufacturer: i.manufacturer ?? 'Unknown' })));
    return true;
  }, [attachBrowserInputs, enable, fail, onBrowserMessage]);

  const initMidi = useCallback(async (): Promise<boolean> => {
    if (starting.current) return false;
    starting.current = true;
    update({ isInitializing: true });
    try {
      return isNativeHost() ? await startNative() : await startBrowser();
    } catch (error) {
      fail(`Could not access MIDI devices: ${errorText(error)}`);
      return false;
    }
  }, [fail, startBrowser, startNative, update]);

  useEffect(() => {
    mounted.current = true;
    const supported = isNativeHost() || (typeof navigator !== 'undefined' && 'requestMIDIAccess' in navigator);
    setMidiState((s) => ({ ...s, isSupported: supported }));
    return () => {
      mounted.current = false;
      unlistenMessages.current?.();
      unlistenMessages.current = null;
      unlistenOutcome.current?.();
      unlistenOutcome.current = null;
      for (const input of browserInputs.current) input.removeEventListener('midimessage', onBrowserMessage);
      browserInputs.current = [];
      if (hostLoaded.current) invoke('stop_midi_listener').catch(() => undefined);
    };
  }, [onBrowserMessage]);

  const startLearn = useCallback(
    (parameter: string) => {
      learningRef.current = parameter;
      update({ learningParameter: parameter, unmappedControl: null });
    },
    [update],
  );

  const cancelLearn = useCallback(() => {
    learningRef.current = null;
    update({ learningParameter: null });
  }, [update]);

  const clearMappings = useCallback(() => {
    const empty = new Map<string, MidiMapping>();
    saveMidiMappings(storage, empty);
    setMappings(empty);
  }, [setMappings, storage]);

  const clearUnmappedNotification = useCallback(() => update({ unmappedControl: null }), [update]);

  const wasPreviouslyEnabled = useCallback(() => {
    try {
      return storage.getItem(MIDI_ENABLED_STORAGE_KEY) === 'true';
    } catch {
      return false;
    }
  }, [storage]);

  const syncToggleStates = useCallback((settings: VisualizerParams) => {
    const values = settings as unknown as Record<string, unknown>;
    for (const name of MIDI_TOGGLE_PARAMS) toggleStates.current.set(name, values[name] === true);
  }, []);

  return {
    midiState,
    initMidi,
    startLearn,
    cancelLearn,
    clearMappings,
    clearUnmappedNotification,
    wasPreviouslyEnabled,
    syncToggleStates,
    isLearning: midiState.learningParameter !== null,
    learningParameter: midiState.learningParameter,
  };
}
