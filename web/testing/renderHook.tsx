// Minimal hook and component rendering for tests on jsdom with React's act().
import { act, StrictMode, type ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface Rendered {
  container: HTMLElement;
  root: Root;
  rerender(node: ReactNode): Promise<void>;
  unmount(): Promise<void>;
}

export async function render(node: ReactNode, strict = true): Promise<Rendered> {
  const container = document.createElement('div');
  document.body.appendChild(container);
  const root = createRoot(container);
  const wrap = (n: ReactNode) => (strict ? <StrictMode>{n}</StrictMode> : n);
  await act(async () => root.render(wrap(node)));
  return {
    container,
    root,
    async rerender(next) {
      await act(async () => root.render(wrap(next)));
    },
    async unmount() {
      await act(async () => root.unmount());
      container.remove();
    },
  };
}

export interface HookHandle<T> {
  readonly current: T;
  rerender(): Promise<void>;
  unmount(): Promise<void>;
}

/** Renders a hook inside a StrictMode component and exposes its latest result. */
export async function renderHook<T>(hook: () => T, strict = true): Promise<HookHandle<T>> {
  let latest: T | undefined;
  function Probe() {
    latest = hook();
    return null;
  }
  const rendered = await render(<Probe />, strict);
  return {
    get current() {
      return latest as T;
    },
    rerender: () => rendered.rerender(<Probe />),
    unmount: () => rendered.unmount(),
  };
}

/**
 * Lets timers, promises and React updates run until `done()` holds; fails once `timeoutMs` of
 * wall time has passed without it (a generous bound: a busy machine is slow, never wrong).
 */
export async function until(done: () => boolean, what = 'the condition', timeoutMs = 10_000): Promise<void> {
  const end = Date.now() + timeoutMs;
  while (!done()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await act(async () => new Promise((r) => setTimeout(r, 5)));
  }
}

/** Lets pending promises and React updates settle. */
export async function flush(): Promise<void> {
  await act(async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  });
}
