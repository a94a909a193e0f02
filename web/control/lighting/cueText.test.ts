import { describe, expect, it } from 'vitest';
import { configPort, cueProblem, parseCueText, portProblem } from './cueText';
import { configMessage, defaultLightingSettings, settingsProblems } from './lightingSettings';

describe('parseCueText', () => {
  it.each([
    ['  /show/cue/index    4  ', { address: '/show/cue/index', argument: 4 }],
    ['/show/cue/index', { address: '/show/cue/index', argument: null }],
    ['', { address: '', argument: null }],
    ['/cue go', { address: '/cue', argument: null }],
    ['/cue 2.5', { address: '/cue', argument: 2.5 }],
    ['/cue 3 7', { address: '/cue', argument: 3 }],
    ['/cue -2e1x', { address: '/cue', argument: -20 }],
    ['\t/cue\t12abc', { address: '/cue', argument: 12 }],
  ])('%j → %j', (text, expected) => {
    expect(parseCueText(text)).toEqual(expected);
  });
});

describe('port text', () => {
  it.each([
    ['', 7672, null],
    ['0', 7672, null],
    ['abc', 7672, 'not a whole number'],
    ['8000', 8000, null],
    ['65535', 65535, null],
    ['65536', 65536, 'above 65535'],
    ['7000xyz', 7000, 'not a whole number'],
    ['-5', -5, 'not a whole number'],
  ])('%j sends %d; problem %j', (text, port, problem) => {
    expect(configPort(text)).toBe(port);
    const found = portProblem(text);
    if (problem === null) expect(found).toBeNull();
    else expect(found).toContain(problem);
  });
});

describe('cue text the bridge accepts', () => {
  it.each([
    ['/show/cue/index 1', null],
    ['/show/cue/index', null],
    ['/show/cue/index -2147483648', null],
    ['/show/cue/index 2147483648', 'out of range'],
    ['/show/cue/index 2.5', 'not a whole number'],
    ['/show/cue/index 1e3', 'not a whole number'],
    ['/show/cue/ind', null],
    ['show/cue 1', 'must begin with "/"'],
    ['/show/cue/index 1 2', 'at most one number'],
    ['   ', 'no OSC address'],
  ])('%j → %j', (text, problem) => {
    const found = cueProblem('Low Energy', text);
    if (problem === null) expect(found).toBeNull();
    else expect(found).toContain(problem);
  });

  it('the defaults are valid and make the documented config message', () => {
    expect(settingsProblems(defaultLightingSettings)).toEqual([]);
    expect(JSON.stringify(configMessage(defaultLightingSettings))).toBe(
      '{"type":"config","oscIp":"lighting-controller.local","oscPort":7672,"cueStill":{"address":"/show/cue/index","argument":1},' +
        '"cueLow":{"address":"/show/cue/index","argument":2},"cueMid":{"address":"/show/cue/index","argument":3},"cueHigh":{"address":"/show/cue/index","argument":5}}',
    );
    expect(settingsProblems({ ...defaultLightingSettings, oscIp: ' ', cueHigh: '/x 1.5' })).toEqual(['OSC IP is empty', 'High Energy: "1.5" is not a whole number']);
  });
});
