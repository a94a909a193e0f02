// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { render } from '../testing/renderHook';
import { pressKey, typeValue } from '../testing/typing';
import { CommitField } from './CommitField';

afterEach(() => {
  document.body.innerHTML = '';
});

async function field(value = '/models/a.glb') {
  const onCommit = vi.fn();
  const view = await render(<CommitField aria-label="Address" value={value} onCommit={onCommit} />);
  const input = view.container.querySelector('input')!;
  await act(async () => input.focus());
  return { view, input, onCommit };
}

// What the user does after typing; how often the edit is committed; what the field shows then.
const FINISHES: { by: string; finish: (input: HTMLInputElement) => void; commits: number; shown: string }[] = [
  { by: 'Enter', finish: (i) => pressKey(i, 'Enter'), commits: 1, shown: '/models/b.glb' },
  { by: 'blur', finish: (i) => i.blur(), commits: 1, shown: '/models/b.glb' },
  { by: 'Enter, then blur', finish: (i) => (pressKey(i, 'Enter'), i.blur()), commits: 1, shown: '/models/b.glb' },
  { by: 'Escape, then blur', finish: (i) => (pressKey(i, 'Escape'), i.blur()), commits: 0, shown: '/models/a.glb' },
];

describe('CommitField', () => {
  it.each(FINISHES)('typing commits nothing; $by commits $commits time(s)', async ({ finish, commits, shown }) => {
    const { view, input, onCommit } = await field();
    for (const text of ['/', '/models/', '/models/b.glb']) await act(async () => typeValue(input, text));
    expect(onCommit).not.toHaveBeenCalled();
    expect(input.value).toBe('/models/b.glb');
    await act(async () => finish(input));
    expect(onCommit).toHaveBeenCalledTimes(commits);
    if (commits > 0) expect(onCommit).toHaveBeenLastCalledWith('/models/b.glb');
    // The parent takes a commit by passing the text back as the value.
    if (commits > 0) await view.rerender(<CommitField aria-label="Address" value="/models/b.glb" onCommit={onCommit} />);
    expect(input.value).toBe(shown);
    await view.unmount();
  });

  it('an edit back to the committed text, or a blur without typing, commits nothing', async () => {
    const { view, input, onCommit } = await field();
    await act(async () => input.blur());
    await act(async () => input.focus());
    await act(async () => typeValue(input, '/models/x'));
    await act(async () => typeValue(input, '/models/a.glb'));
    await act(async () => pressKey(input, 'Enter'));
    expect(onCommit).not.toHaveBeenCalled();
    await view.unmount();
  });

  it('shows a new committed value from outside while not being edited', async () => {
    const { view, input, onCommit } = await field();
    await act(async () => input.blur());
    await view.rerender(<CommitField aria-label="Address" value="/models/dropped.glb" onCommit={onCommit} />);
    expect(input.value).toBe('/models/dropped.glb');
    await view.unmount();
  });
});
