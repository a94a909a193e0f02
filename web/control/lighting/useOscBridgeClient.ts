import { useEffect, useState, useSyncExternalStore } from 'react';
import { invoke, isNativeHost } from '../../host/host';
import { bridgeSocketUrl } from '../bridgeSocketUrl';
import { realTimers } from '../timers';
import { configMessage, type LightingSettingKey, type LightingSettings } from './lightingSettings';
import { OSC_BRIDGE_NATIVE_URL, OSC_BRIDGE_RELAY_PATH, OscBridgeClient, type OscBridgeDeps } from './oscBridgeClient';
import type { EnergyUpdate } from './OscEnergyReporter';

export interface OscBridgeControls {
  /** The texts as last committed, refused ones included: what the fields show. */
  settings: LightingSettings;
  /** A finished edit of one field (blur, Enter): checked and, if the bridge would take it, sent. */
  commitSetting(key: LightingSettingKey, text: string): void;
  /** "host:port" the bridge was last given, which a refused edit does not change. */
  oscTarget: string;
  enabled: boolean;
  toggleEnabled(): void;
  connected: boolean;
  /** "WS: Connected" or "WS: Connecting..." while enabled, "" while disabled. */
  statusText: string;
  /** Why the typed settings were not sent; null when they were. */
  error: string | null;
  onEnergyUpdate: EnergyUpdate;
  client: OscBridgeClient;
}

export function browserOscDeps(): OscBridgeDeps {
  return {
    url: () => bridgeSocketUrl(OSC_BRIDGE_NATIVE_URL, OSC_BRIDGE_RELAY_PATH),
    openSocket: (url) => new WebSocket(url),
    // Decided at each use: tests install the host after this module loads.
    invoke: (command) => (isNativeHost() ? invoke(command) : Promise.resolve(null)),
    timers: realTimers,
    wallClock: () => Date.now(),
  };
}

/** The lighting-bridge client of the application: disabled at start, in memory only. */
export function useOscBridgeClient(deps: () => OscBridgeDeps = browserOscDeps): OscBridgeControls {
  const [client] = useState(() => new OscBridgeClient(deps()));
  useEffect(() => {
    client.start();
    return () => client.dispose();
  }, [client]);
  const state = useSyncExternalStore(client.subscribe, client.getState);
  return {
    settings: state.settings,
    commitSetting: (key, text) => {
      client.setSetting(key, text);
      client.commit();
    },
    oscTarget: oscTarget(state.applied),
    enabled: state.enabled,
    toggleEnabled: client.toggle,
    connected: state.connected,
    statusText: state.enabled ? (state.connected ? 'WS: Connected' : 'WS: Connecting...') : '',
    error: state.error,
    onEnergyUpdate: client.onEnergyUpdate,
    client,
  };
}

function oscTarget(applied: LightingSettings): string {
  const { oscIp, oscPort } = configMessage(applied);
  return `${oscIp}:${oscPort}`;
}
