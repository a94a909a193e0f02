import { isNativeHost } from '../host/host';

/**
 * Address of a local bridge's WebSocket: the fixed loopback address inside the application,
 * a relay path on the page's own host in a browser (secure when the page is).
 */
export function bridgeSocketUrl(nativeUrl: string, relayPath: string, location: Pick<Location, 'protocol' | 'host'> = window.location): string {
  if (isNativeHost()) return nativeUrl;
  const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
  return `${scheme}//${location.host}${relayPath}`;
}
