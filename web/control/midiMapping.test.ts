// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import {
  learnMapping,
  loadMidiMappings,
  MIDI_MAPPINGS_STORAGE_KEY,
  parseBrowserMidiMessage,
  scaleMidiValue,
  type MidiMapping,
  type MidiMessageType,
} from './midiMapping';
import { midiParamRange } from './midiParams';

function mapping(parameter: string, messageType: MidiMessageType = 'cc', control = 7): MidiMapping {
  return { control, parameter, messageType, ...midiParamRange(parameter) };
}

describe('scaleMidiValue', () => {
  it.each([
    // parameter, type, data byte, expected
    ['themeEncoder', 'cc', 63, 63],
    ['themeEncoder', 'cc', 64, 64],
    ['themeEncoder', 'cc', 1, 1],
    ['themeEncoder', 'cc', 127, 127],
    ['themeEncoder', 'note', 20, 1],
    ['themeUp', 'cc', 63, 0],
    ['themeUp', 'cc', 64, 1],
    ['themeUp', 'cc', 0, 0],
    ['themeUp', 'note', 1, 1],
    ['rotateX', 'cc', 63, 0],
    ['rotateX', 'cc', 127, 1],
    ['nrgGain', 'cc', 127, 5],
    ['nrgGain', 'cc', 0, 0],
    ['videoYPosition', 'cc', 0, -5],
    ['videoEdgeSoftness', 'cc', 127, 1],
    ['particleCount', 'cc', 64, 100 + (64 / 127) * 4900],
    ['particleCount', 'note', 64, 100 + (64 / 127) * 4900],
  ] as const)('%s on %s data %d gives %d', (parameter, type, data, expected) => {
    const value = scaleMidiValue(mapping(parameter, type), { type, control: 7, value: data / 127 }, new Map());
    expect(value).toBeCloseTo(expected, 9);
  });

  it('a note flips a toggle from its remembered state; a control change follows the control', () => {
    const states = new Map([['rotateY', true]]);
    const note = { type: 'note' as const, control: 36, value: 1 };
    expect(scaleMidiValue(mapping('rotateY', 'note', 36), note, states)).toBe(0);
    expect(scaleMidiValue(mapping('rotateY', 'note', 36), note, states)).toBe(1);
    expect(states.get('rotateY')).toBe(true);
    const cc = { type: 'cc' as const, control: 7, value: 100 / 127 };
    expect(scaleMidiValue(mapping('rotateY'), cc, states)).toBe(1);
    expect(scaleMidiValue(mapping('rotateY'), { ...cc, value: 10 / 127 }, states)).toBe(0);
    expect(states.get('rotateY')).toBe(true);
  });

  it('a ranged mapping keeps the range it was learned with', () => {
    const learned = { ...mapping('videoScale'), min: 2, max: 4 };
    expect(scaleMidiValue(learned, { type: 'cc', control: 7, value: 0.5 }, new Map())).toBe(3);
  });
});

describe('parseBrowserMidiMessage', () => {
  it.each([
    [[0xb0, 7, 127], { type: 'cc', control: 7, value: 1 }],
    [[0xb3, 7, 0], { type: 'cc', control: 7, value: 0 }],
    [[0x95, 36, 127], { type: 'note', control: 36, value: 1 }],
    [[0x90, 36, 0], null],
    [[0x80, 36, 64], null],
    [[0xf8, 0, 0], null],
    [[0xb0, 7], null],
    [[0xe0, 0, 64], null],
  ])('%j gives %j', (bytes, expected) => {
    expect(parseBrowserMidiMessage(Uint8Array.from(bytes))).toEqual(expected);
  });
});

describe('loadMidiMappings', () => {
  function stored(value: unknown): Storage {
    localStorage.clear();
    localStorage.setItem(MIDI_MAPPINGS_STORAGE_KEY, typeof value === 'string' ? value : JSON.stringify(value));
    return localStorage;
  }
  const gain = mapping('nrgGain', 'cc', 7);
  const scale = mapping('videoScale', 'cc', 8);

  it('keeps the first of a repeated key or parameter and rewrites the storage without the others', () => {
    const storage = stored([
      ['cc:7', gain],
      ['cc:7', scale],
      ['cc:9', { ...gain, control: 9 }],
      ['cc:8', scale],
    ]);
    const loaded = loadMidiMappings(storage);
    expect([...loaded.keys()]).toEqual(['cc:7', 'cc:8']);
    expect(JSON.parse(storage.getItem(MIDI_MAPPINGS_STORAGE_KEY)!)).toEqual([
      ['cc:7', gain],
      ['cc:8', scale],
    ]);
  });

  it.each([
    ['a text setting', ['cc:1', { ...mapping('colorPalette'), control: 1 }]],
    ['an address setting', ['cc:2', { ...mapping('videoUrl'), control: 2 }]],
    ['an unknown name', ['cc:3', { ...mapping('noSuchThing'), control: 3 }]],
    ['a key that disagrees with its mapping', ['cc:4', { ...mapping('complexity'), control: 5 }]],
    ['a control out of range', ['cc:200', { ...mapping('complexity'), control: 200 }]],
    ['a text range', ['cc:6', { ...mapping('complexity', 'cc', 6), min: '0' }]],
    ['an unknown message type', ['pb:6', { ...mapping('complexity', 'cc', 6), messageType: 'pb' }]],
    ['not a pair', { key: 'cc:6' }],
  ])('drops %s and rewrites the storage', (_, entry) => {
    const storage = stored([['cc:7', gain], entry]);
    expect([...loadMidiMappings(storage).keys()]).toEqual(['cc:7']);
    expect(JSON.parse(storage.getItem(MIDI_MAPPINGS_STORAGE_KEY)!)).toEqual([['cc:7', gain]]);
  });

  it('accepts numeric and on/off settings outside the named classes', () => {
    const storage = stored([
      ['cc:1', mapping('modelRotationX', 'cc', 1)],
      ['cc:2', mapping('videoPaused', 'cc', 2)],
    ]);
    expect(loadMidiMappings(storage).size).toBe(2);
  });

  it.each(['not json', '{"a":1}', 'null'])('reads %s as no mappings and leaves it alone', (text) => {
    const storage = stored(text);
    expect(loadMidiMappings(storage).size).toBe(0);
    expect(storage.getItem(MIDI_MAPPINGS_STORAGE_KEY)).toBe(text);
  });
});

describe('learnMapping', () => {
  it('one key per parameter and one mapping per key', () => {
    let mappings = new Map([['cc:7', mapping('videoScale', 'cc', 7)]]);
    mappings = learnMapping(mappings, 'cc:7', mapping('nrgGain', 'cc', 7));
    expect([...mappings.values()].map((m) => m.parameter)).toEqual(['nrgGain']);
    mappings = learnMapping(mappings, 'note:36', mapping('nrgGain', 'note', 36));
    expect([...mappings.keys()]).toEqual(['note:36']);
  });
});
