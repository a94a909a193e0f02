// The one place that talks to the native shell. Every page receives `window.__SIVRA_HOST__`
// before its own scripts run when it is shown by the application; in a plain browser the
// object is absent and callers take their browser path. Presence is checked at every call
// because tests (and the shell) may install the object after this module was loaded.

export interface SivraHost {
  readonly label: string;
  invoke(command: string, args?: object): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
  emit(event: string, payload?: unknown): Promise<void>;
  op(area: string, operation: string, args?: object): Promise<unknown>;
  assetUrl(path: string): string;
}

declare global {
  interface Window {
    __SIVRA_HOST__?: SivraHost;
  }
}

export const NO_HOST_ERROR = 'host bridge not present';

export function isNativeHost(): boolean {
  return typeof window !== 'undefined' && window.__SIVRA_HOST__ != null;
}

function bridge(): SivraHost {
  const host = typeof window !== 'undefined' ? window.__SIVRA_HOST__ : undefined;
  if (!host) throw new Error(NO_HOST_ERROR);
  return host;
}

/** Runs one of the program's commands; rejects with the host's error text. */
export async function invoke<T = unknown>(command: string, args?: object): Promise<T> {
  return (await bridge().invoke(command, args)) as T;
}

/** Subscribes to an event; resolves to the function that ends the subscription. */
export async function listen<T = unknown>(
  event: string,
  handler: (payload: T) => void,
): Promise<() => void> {
  return bridge().listen(event, (payload) => handler(payload as T));
}

export async function emit(event: string, payload?: unknown): Promise<void> {
  return bridge().emit(event, payload);
}

/** A capability-checked host operation, e.g. op('window', 'is_fullscreen'). */
export async function op<T = unknown>(area: string, operation: string, args?: object): Promise<T> {
  return (await bridge().op(area, operation, args)) as T;
}

export function assetUrl(path: string): string {
  return bridge().assetUrl(path);
}

/** Label of this page's window ("main", "hud", ...); empty in a browser. */
export function windowLabel(): string {
  return isNativeHost() ? bridge().label : '';
}

/** Readable text of a rejection: the host rejects with plain texts, the page with Errors. */
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}

// ---- host operations used by the front end ----

export function appVersion(): Promise<string> {
  return op<string>('app', 'version');
}

/** Absolute path of `path` inside the application's resource folder. */
export function resolveResource(path: string): Promise<string> {
  return op<string>('path', 'resolve_directory', { directory: 'resource', path });
}

export interface WebviewWindowOptions {
  label: string;
  url: string;
  title?: string;
  width?: number;
  height?: number;
  alwaysOnTop?: boolean;
  decorations?: boolean;
  resizable?: boolean;
  x?: number;
  y?: number;
}

/** Asks the host for a new window; `host://created` or `host://error` follows. */
export function createWebviewWindow(options: WebviewWindowOptions): Promise<void> {
  return op<void>('webview', 'create_webview_window', options);
}

export function closeWindow(label?: string): Promise<void> {
  return op<void>('window', 'close', label === undefined ? {} : { label });
}

export function isWindowFullscreen(label?: string): Promise<boolean> {
  return op<boolean>('window', 'is_fullscreen', label === undefined ? {} : { label });
}

export function setWindowFullscreen(fullscreen: boolean, label?: string): Promise<void> {
  return op<void>('window', 'set_fullscreen', label === undefined ? { fullscreen } : { fullscreen, label });
}

export interface WindowSize {
  width: number;
  height: number;
}

export function windowInnerSize(label?: string): Promise<WindowSize> {
  return op<WindowSize>('window', 'inner_size', label === undefined ? {} : { label });
}

/** Opens a web address or system pane with the system's default handler. */
export function openExternal(url: string): Promise<void> {
  return op<void>('shell', 'open', { path: url });
}

/** Resize notifications of this page's window. */
export function onWindowResize(handler: (size: WindowSize) => void): Promise<() => void> {
  return listen<WindowSize>('host://resize', handler);
}
