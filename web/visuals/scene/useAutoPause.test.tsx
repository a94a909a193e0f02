// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { renderHook } from '../../testing/renderHook';
import { useAutoPause } from './useAutoPause';

describe('useAutoPause', () => {
  it('hides on the 94th consecutive quiet frame, not before', async () => {
    const hook = await renderHook(() => useAutoPause(0.4));
    const { updateAutoPause, opacityRef } = hook.current;
    for (let i = 0; i < 93; i++) updateAutoPause(0.02, false);
    expect(opacityRef.current).toBe(0.4);
    updateAutoPause(0.02, false);
    expect(opacityRef.current).toBe(0);
  });

  it('a loud frame restarts the quiet count', async () => {
    const hook = await renderHook(() => useAutoPause(0.4));
    const { updateAutoPause, opacityRef } = hook.current;
    for (let i = 0; i < 90; i++) updateAutoPause(0, false);
    updateAutoPause(0.03, false);
    for (let i = 0; i < 90; i++) updateAutoPause(0, false);
    expect(opacityRef.current).toBe(0.4);
  });

  it('once hidden, needs a level of 0.05 to come back', async () => {
    const hook = await renderHook(() => useAutoPause(1));
    const { updateAutoPause, opacityRef } = hook.current;
    for (let i = 0; i < 94; i++) updateAutoPause(0, false);
    updateAutoPause(0.049, false);
    expect(opacityRef.current).toBe(0);
    updateAutoPause(0.05, false);
    expect(opacityRef.current).toBe(1);
  });

  it('paused forces 0 without touching the quiet count; reset shows the latest target', async () => {
    let target = 0.4;
    const hook = await renderHook(() => useAutoPause(target));
    const { updateAutoPause, opacityRef, reset } = hook.current;
    for (let i = 0; i < 93; i++) updateAutoPause(0, false);
    updateAutoPause(0.5, true);
    expect(opacityRef.current).toBe(0);
    updateAutoPause(0, false); // the 94th quiet frame still counts from before the pause
    expect(opacityRef.current).toBe(0);
    target = 0.8;
    await hook.rerender();
    reset();
    expect(opacityRef.current).toBe(0.8);
    updateAutoPause(0.5, false);
    expect(hook.current.opacityRef.current).toBe(0.8);
  });
});
