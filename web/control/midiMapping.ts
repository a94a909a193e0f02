import { isMidiParameter, midiParamClass } from './midiParams';

export type MidiMessageType = 'cc' | 'note';

export interface MidiMapping {
  control: number;
  parameter: string;
  min: number;
  max: number;
  messageType: MidiMessageType;
}

export const MIDI_MAPPINGS_STORAGE_KEY = 'sivra-midi-mappings';
export const MIDI_ENABLED_STORAGE_KEY = 'sivra-midi-enabled';

/** One incoming control: its type, number and data scaled to 0..1. */
export interface MidiInput {
  type: MidiMessageType;
  control: number;
  value: number;
}

// The channel is not part of the key: the same control on any channel drives one mapping.
export function mappingKey(type: MidiMessageType, control: number): string {
  return `${type}:${control}`;
}

/**
 * The value a message gives its mapped parameter. A note on a toggle flips the remembered
 * state (a pad press), a control change follows the control's position instead.
 */
export function scaleMidiValue(
  mapping: MidiMapping,
  input: MidiInput,
  toggleStates: Map<string, boolean>,
): number {
  const isNote = input.type === 'note';
  switch (midiParamClass(mapping.parameter)) {
    case 'encoder':
      return isNote ? 1 : Math.round(127 * input.value);
    case 'button':
      return isNote || input.value >= 0.5 ? 1 : 0;
    case 'toggle': {
      if (!isNote) return input.value >= 0.5 ? 1 : 0;
      const next = !(toggleStates.get(mapping.parameter) ?? false);
      toggleStates.set(mapping.parameter, next);
      return next ? 1 : 0;
    }
    default:
      return mapping.min + input.value * (mapping.max - mapping.min);
  }
}

/** A Web MIDI message as control input, or null for what is not a control change or a press. */
export function parseBrowserMidiMessage(data: ArrayLike<number> | null | undefined): MidiInput | null {
  if (!data || data.length < 3) return null;
  const status = data[0];
  if (status >= 0xf0) return null;
  const kind = status & 0xf0;
  let type: MidiMessageType;
  if (kind === 0xb0) type = 'cc';
  else if (kind === 0x90 && data[2] > 0) type = 'note';
  else return null;
  return { type, control: data[1], value: data[2] / 127 };
}

function isByte(n: unknown): n is number {
  return typeof n === 'number' && Number.isInteger(n) && n >= 0 && n <= 127;
}

function validEntry(entry: unknown): entry is [string, MidiMapping] {
  if (!Array.isArray(entry) || entry.length !== 2) return false;
  const [key, m] = entry as [unknown, unknown];
  if (typeof key !== 'string' || typeof m !== 'object' || m === null) return false;
  const mapping = m as Record<string, unknown>;
  if (mapping.messageType !== 'cc' && mapping.messageType !== 'note') return false;
  if (!isByte(mapping.control) || key !== mappingKey(mapping.messageType, mapping.control)) return false;
  if (typeof mapping.min !== 'number' || !Number.isFinite(mapping.min)) return false;
  if (typeof mapping.max !== 'number' || !Number.isFinite(mapping.max)) return false;
  return typeof mapping.parameter === 'string' && isMidiParameter(mapping.parameter);
}

/**
 * The stored mappings. Entries that repeat a key or a parameter (the first wins), that are
 * malformed, or that name something MIDI may not set are dropped, and then the storage is
 * rewritten without them so the dropped ones never come back.
 */
export function loadMidiMappings(storage: Storage): Map<string, MidiMapping> {
  const mappings = new Map<string, MidiMapping>();
  let stored: unknown;
  try {
    const text = storage.getItem(MIDI_MAPPINGS_STORAGE_KEY);
    if (text === null) return mappings;
    stored = JSON.parse(text);
  } catch {
    return mappings;
  }
  if (!Array.isArray(stored)) return mappings;
  const parameters = new Set<string>();
  let dropped = false;
  for (const entry of stored) {
    if (!validEntry(entry) || mappings.has(entry[0]) || parameters.has(entry[1].parameter)) {
      dropped = true;
      continue;
    }
    const [key, m] = entry;
    mappings.set(key, { control: m.control, parameter: m.parameter, min: m.min, max: m.max, messageType: m.messageType });
    parameters.add(m.parameter);
  }
  if (dropped) saveMidiMappings(storage, mappings);
  return mappings;
}

export function saveMidiMappings(storage: Storage, mappings: ReadonlyMap<string, MidiMapping>): void {
  try {
    storage.setItem(MIDI_MAPPINGS_STORAGE_KEY, JSON.stringify([...mappings.entries()]));
  } catch {
    // storage full or unavailable: the mappings still work for this run
  }
}

/** The mappings after learning `parameter` on `key`: one key per parameter, one mapping per key. */
export function learnMapping(
  mappings: ReadonlyMap<string, MidiMapping>,
  key: string,
  mapping: MidiMapping,
): Map<string, MidiMapping> {
  const next = new Map<string, MidiMapping>();
  for (const [k, m] of mappings) {
    if (m.parameter === mapping.parameter && k !== key) continue;
    next.set(k, m);
  }
  next.set(key, mapping);
  return next;
}
