// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { socketFactory } from '../../testing/fakeSocket';
import { render, type Rendered } from '../../testing/renderHook';
import { pressKey, typeSlowly, typeValue } from '../../testing/typing';
import { realTimers } from '../timers';
import { LightingSection } from './LightingSection';
import type { OscBridgeDeps } from './oscBridgeClient';
import { useOscBridgeClient } from './useOscBridgeClient';

let factory: ReturnType<typeof socketFactory>;
let view: Rendered;

function Harness({ deps }: { deps: OscBridgeDeps }) {
  const lighting = useOscBridgeClient(() => deps);
  return <LightingSection lighting={lighting} />;
}

/** The section, enabled and connected to a fake bridge that has had its two opening configs. */
async function connectedSection() {
  factory = socketFactory();
  const deps: OscBridgeDeps = { url: () => 'ws://127.0.0.1:9998', openSocket: factory.open, timers: realTimers, wallClock: () => 0 };
  view = await render(<Harness deps={deps} />);
  const enable = [...view.container.querySelectorAll('button')].find((b) => b.textContent === 'Enable OSC')!;
  await act(async () => enable.click());
  await act(async () => factory.last().open());
  await act(async () => vi.advanceTimersByTimeAsync(100));
  expect(configs()).toHaveLength(2);
}

const configs = () => factory.last().sent.map((m) => JSON.parse(m)).filter((m) => m.type === 'config');
const input = (label: string) => view.container.querySelector(`input[aria-label="${label}"]`) as HTMLInputElement;
const text = (testId: string) => view.container.querySelector(`[data-testid="${testId}"]`)?.textContent ?? null;
const pause = () => act(async () => vi.advanceTimersByTimeAsync(2000));

beforeEach(() => vi.useFakeTimers({ now: 0 }));
afterEach(async () => {
  await view?.unmount();
  vi.useRealTimers();
});

// field, typed text, how the edit is finished, what the config then carries
const EDITS: [string, string, 'Enter' | 'blur', Record<string, unknown>][] = [
  ['OSC IP', '192.168.1.20', 'Enter', { oscIp: '192.168.1.20' }],
  ['OSC Port', '9000', 'blur', { oscPort: 9000 }],
  ['Low Energy (10-50%)', '/show/cue/index 7', 'blur', { cueLow: { address: '/show/cue/index', argument: 7 } }],
  ['High Energy (80-100%)', '/show/cue/index 9', 'Enter', { cueHigh: { address: '/show/cue/index', argument: 9 } }],
];

describe('DMX / OSC section', () => {
  it.each(EDITS)('typing %s ("%s") with pauses sends nothing until %s', async (label, typed, finish, expected) => {
    await connectedSection();
    const field = input(label);
    await act(async () => field.select());
    await typeSlowly(field, typed, pause);
    expect(configs()).toHaveLength(2);
    await act(async () => (finish === 'Enter' ? pressKey(field, 'Enter') : field.blur()));
    expect(configs()).toHaveLength(3);
    expect(configs()[2]).toMatchObject(expected);
  });

  it('after a refused port the status line still names the target the bridge has', async () => {
    await connectedSection();
    expect(text('osc-target')).toBe('OSC: lighting-controller.local:7672 (UDP)');
    const port = input('OSC Port');
    await act(async () => port.focus());
    await act(async () => typeValue(port, '70000'));
    await act(async () => pressKey(port, 'Enter'));
    expect(configs()).toHaveLength(2);
    expect(text('osc-error')).toBe('OSC port 70000 is above 65535');
    expect(port.value).toBe('70000');
    expect(text('osc-target')).toBe('OSC: lighting-controller.local:7672 (UDP)');

    await act(async () => typeValue(port, '9000'));
    await act(async () => port.blur());
    expect(text('osc-error')).toBeNull();
    expect(text('osc-target')).toBe('OSC: lighting-controller.local:9000 (UDP)');
    expect(configs().at(-1)).toMatchObject({ oscPort: 9000 });
  });
});
