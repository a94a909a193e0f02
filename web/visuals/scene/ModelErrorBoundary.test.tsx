// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { render } from '../../testing/renderHook';
import { ModelErrorBoundary } from './ModelErrorBoundary';

function Model({ url }: { url: string }) {
  if (url.endsWith('broken.glb')) throw new Error(`Could not load ${url}`);
  return <span data-model={url} />;
}

function Scene({ url }: { url: string }) {
  return (
    <div>
      <ModelErrorBoundary key={url}>
        <Model url={url} />
      </ModelErrorBoundary>
      <p>panel</p>
    </div>
  );
}

describe('ModelErrorBoundary', () => {
  it('contains a failed model, keeps its neighbours and tries again for a new address', async () => {
    const quiet = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const view = await render(<Scene url="/models/broken.glb" />, false);
    expect(view.container.querySelector('[data-model]')).toBeNull();
    expect(view.container.textContent).toBe('panel');
    await view.rerender(<Scene url="/models/ok.glb" />);
    expect(view.container.querySelector('[data-model]')?.getAttribute('data-model')).toBe('/models/ok.glb');
    await view.unmount();
    quiet.mockRestore();
  });
});
