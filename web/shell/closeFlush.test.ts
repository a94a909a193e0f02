import { describe, expect, it } from 'vitest';
import { CLOSE_FLUSH_GLOBAL, installCloseFlush } from './closeFlush';
import { registerPendingWrites } from '../library/pendingWrites';
import { WINDOW_CLOSING_EVENT } from '../visuals/scene/StopFramesOnClose';

describe('the close flush', () => {
  it('tells the page the window is closing before the owed writes start, and waits for them', async () => {
    const target = new EventTarget() as unknown as Window;
    installCloseFlush(target);
    const order: string[] = [];
    target.addEventListener(WINDOW_CLOSING_EVENT, () => order.push('closing'));
    let finish = () => {};
    const unregister = registerPendingWrites(() => {
      order.push('write started');
      return new Promise<void>((resolve) => {
        finish = () => {
          order.push('write done');
          resolve();
        };
      });
    });
    try {
      const flushed = (target as unknown as Record<string, () => Promise<void>>)[CLOSE_FLUSH_GLOBAL]().then(() => order.push('flushed'));
      await Promise.resolve();
      expect(order).toEqual(['closing', 'write started']);
      finish();
      await flushed;
      expect(order).toEqual(['closing', 'write started', 'write done', 'flushed']);
    } finally {
      unregister();
    }
  });
});
