import { isNativeHost, isWindowFullscreen, setWindowFullscreen } from '../host/host';

type PrefixedDocument = Document & {
  webkitFullscreenElement?: Element | null;
  msFullscreenElement?: Element | null;
  webkitExitFullscreen?: () => Promise<void> | void;
  msExitFullscreen?: () => Promise<void> | void;
};

type PrefixedElement = HTMLElement & {
  webkitRequestFullscreen?: () => Promise<void> | void;
  msRequestFullscreen?: () => Promise<void> | void;
};

export function fullscreenElement(): Element | null {
  const d = document as PrefixedDocument;
  return d.fullscreenElement ?? d.webkitFullscreenElement ?? d.msFullscreenElement ?? null;
}

async function settle(result: Promise<void> | void | undefined): Promise<void> {
  if (result && typeof (result as Promise<void>).then === 'function') await result;
}

/**
 * Flips fullscreen: the host window inside the application, the page in a browser.
 * Answers the new state inside the application; null in a browser, where the page's
 * fullscreen-change event reports it. Failures are swallowed.
 */
export async function toggleFullscreen(): Promise<boolean | null> {
  try {
    if (isNativeHost()) {
      const next = !(await isWindowFullscreen());
      await setWindowFullscreen(next);
      return next;
    }
    const d = document as PrefixedDocument;
    if (fullscreenElement()) {
      if (d.exitFullscreen) await settle(d.exitFullscreen());
      else if (d.webkitExitFullscreen) await settle(d.webkitExitFullscreen());
      else if (d.msExitFullscreen) await settle(d.msExitFullscreen());
    } else {
      const root = document.documentElement as PrefixedElement;
      if (root.requestFullscreen) await settle(root.requestFullscreen());
      else if (root.webkitRequestFullscreen) await settle(root.webkitRequestFullscreen());
      else if (root.msRequestFullscreen) await settle(root.msRequestFullscreen());
    }
  } catch {
    // not allowed or not supported: nothing to show
  }
  return null;
}
