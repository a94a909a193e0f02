import { errorText } from '../../host/host';
import { type Timers } from '../timers';
import type { DrumState } from './energyReporter';
import { configMessage, defaultLightingSettings, settingsProblems, type ConfigMessage, type LightingSettingKey, type LightingSettings } from './lightingSettings';

export const OSC_BRIDGE_NATIVE_URL = 'ws://127.0.0.1:9998';
export const OSC_BRIDGE_RELAY_PATH = '/ws/energy';
const BRIDGE_START_GRACE_MS = 100;
const CONFIG_REPEAT_MS = 100;
const BACKOFF_BASE_MS = 1000;
const BACKOFF_FACTOR = 1.5;
const BACKOFF_MAX_MS = 10_000;
const MAX_FAILURES = 100;

export interface EnergyReport extends DrumState {
  energy: number;
  bass: number;
  mid: number;
  high: number;
}

export const emptyEnergyReport: EnergyReport = {
  energy: 0,
  bass: 0,
  mid: 0,
  high: 0,
  kick: false,
  kickIntensity: 0,
  kickEnvelope: 0,
  clickEnvelope: 0,
  kickThreshold: 0,
  clickThreshold: 0,
  estimatedBPM: 0,
};

export interface OscBridgeState {
  settings: LightingSettings;
  enabled: boolean;
  connected: boolean;
  /** Why the typed settings cannot go to the bridge; null when the last committed edit was sent or is sendable. */
  error: string | null;
  /** The settings the bridge has (or gets on connecting). */
  applied: LightingSettings;
}

export interface OscBridgeDeps {
  url(): string;
  openSocket(url: string): WebSocket;
  /** Runs a core command; absent in a browser, where no command is run. */
  invoke?: (command: string) => Promise<unknown>;
  timers: Timers;
  wallClock(): number;
}

/** Delay before reconnect attempt n (0-based): 1 s growing by 1.5 up to 10 s. */
export function reconnectDelay(n: number): number {
  return Math.min(BACKOFF_BASE_MS * BACKOFF_FACTOR ** n, BACKOFF_MAX_MS);
}

const finite = (x: number) => (Number.isFinite(x) ? x : 0);

/**
 * The lighting bridge's client: starts the bridge, keeps one connection with back-off, sends
 * the committed settings as a config and the reporter's levels as energy. Settings that
 * the bridge would refuse are not sent; the status shows why.
 */
export class OscBridgeClient {
  private state: OscBridgeState = {
    settings: defaultLightingSettings,
    enabled: false,
    connected: false,
    error: null,
    applied: defaultLightingSettings,
  };
  private readonly listeners = new Set<() => void>();
  // The report changes up to once a frame: its readers (meters) subscribe apart from the settings'.
  private report: EnergyReport = emptyEnergyReport;
  private readonly reportListeners = new Set<() => void>();
  private socket: WebSocket | null = null;
  private reconnectTimer: unknown = null;
  private repeatTimer: unknown = null;
  private failures = 0;
  /** Counts enables so a slow bridge start cannot connect a client disabled meanwhile. */
  private generation = 0;

  constructor(private readonly deps: OscBridgeDeps) {}

  getState = (): OscBridgeState => this.state;
  getReport = (): EnergyReport => this.report;
  subscribeReport = (listener: () => void): (() => void) => {
    this.reportListeners.add(listener);
    return () => this.reportListeners.delete(listener);
  };
  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** The state at start: disabled, which asks the core to stop any bridge left running. */
  start(): void {
    this.disable();
  }

  /** Leaving the page: no command, just close and cancel. */
  dispose(): void {
    this.generation++;
    this.cancelTimers();
    this.closeSocket();
    this.update({ connected: false });
  }

  setEnabled(on: boolean): void {
    if (on === this.state.enabled) return;
    if (on) void this.enable();
    else this.disable();
  }

  toggle = (): void => this.setEnabled(!this.state.enabled);

  /**
   * An edit of one field; nothing goes out until `commit`. Every config resets the bridge's
   * zone, so a half-typed target would fire the current cue again at a wrong address.
   */
  setSetting(key: LightingSettingKey, text: string): void {
    if (this.state.settings[key] === text) return;
    this.update({ settings: { ...this.state.settings, [key]: text } });
  }

  /** The user has finished an edit (blur, Enter): check it and send it when the bridge would take it. */
  commit = (): void => {
    const problems = settingsProblems(this.state.settings);
    if (problems.length > 0) {
      this.update({ error: problems.join('; ') });
      return;
    }
    const changed = !sameSettings(this.state.settings, this.state.applied);
    this.update({ error: null, applied: this.state.settings });
    if (changed) this.sendConfig();
  };

  /** The reporter's handler: levels arrive with the gain applied once, capped at 100. */
  onEnergyUpdate = (energy: number, bass: number, mid: number, high: number, drums: DrumState): void => {
    this.report = { energy, bass, mid, high, ...drums };
    for (const l of this.reportListeners) l();
    const socket = this.openSocketOrNull();
    if (!socket) return;
    socket.send(
      JSON.stringify({
        type: 'energy',
        energy: finite(energy),
        bass: finite(bass),
        mid: finite(mid),
        high: finite(high),
        timestamp: Math.floor(this.deps.wallClock()),
        drums: {
          kick: drums.kick,
          kickIntensity: finite(drums.kickIntensity),
          kickEnvelope: finite(drums.kickEnvelope),
          clickEnvelope: finite(drums.clickEnvelope),
          kickThreshold: finite(drums.kickThreshold),
          clickThreshold: finite(drums.clickThreshold),
          estimatedBPM: finite(drums.estimatedBPM),
        },
      }),
    );
  };

  private async enable(): Promise<void> {
    const generation = ++this.generation;
    this.update({ enabled: true });
    if (this.deps.invoke) {
      let answered = false;
      try {
        await this.deps.invoke('start_osc_bridge');
        answered = true;
      } catch {
        // A failed start is no reason not to try: a bridge may already listen.
      }
      if (answered) await new Promise((r) => this.deps.timers.setTimeout(() => r(undefined), BRIDGE_START_GRACE_MS));
    }
    if (generation !== this.generation || !this.state.enabled) return;
    this.connect();
  }

  private disable(): void {
    this.generation++;
    this.cancelTimers();
    this.failures = 0;
    this.closeSocket();
    this.update({ enabled: false, connected: false });
    this.deps.invoke?.('stop_osc_bridge').catch(() => undefined);
  }

  private connect(): void {
    if (this.socket) return;
    let socket: WebSocket;
    try {
      socket = this.deps.openSocket(this.deps.url());
    } catch {
      this.scheduleReconnect();
      return;
    }
    this.socket = socket;
    socket.onopen = () => {
      this.failures = 0;
      this.update({ connected: true });
      this.sendConfig();
      this.repeatTimer = this.deps.timers.setTimeout(() => {
        this.repeatTimer = null;
        this.sendConfig();
      }, CONFIG_REPEAT_MS);
    };
    socket.onclose = () => {
      if (this.socket !== socket) return;
      this.socket = null;
      this.update({ connected: false });
      this.scheduleReconnect();
    };
    socket.onerror = () => undefined;
  }

  private scheduleReconnect(): void {
    if (!this.state.enabled || this.reconnectTimer !== null) return;
    const delay = reconnectDelay(this.failures);
    this.failures = Math.min(this.failures + 1, MAX_FAILURES);
    this.reconnectTimer = this.deps.timers.setTimeout(() => {
      this.reconnectTimer = null;
      if (this.state.enabled) this.connect();
    }, delay);
  }

  /** The applied settings, which were checked when committed. */
  private sendConfig(): void {
    const socket = this.openSocketOrNull();
    if (!socket) return;
    const message: ConfigMessage = configMessage(this.state.applied);
    socket.send(JSON.stringify(message));
  }

  private openSocketOrNull(): WebSocket | null {
    const s = this.socket;
    return s && s.readyState === 1 ? s : null;
  }

  private closeSocket(): void {
    const socket = this.socket;
    this.socket = null;
    if (!socket) return;
    socket.onopen = null;
    socket.onclose = null;
    socket.onerror = null;
    try {
      socket.close();
    } catch (e) {
      console.warn(`closing the lighting bridge connection: ${errorText(e)}`);
    }
  }

  private cancelTimers(): void {
    for (const t of [this.reconnectTimer, this.repeatTimer]) if (t !== null) this.deps.timers.clearTimeout(t);
    this.reconnectTimer = null;
    this.repeatTimer = null;
  }

  private update(change: Partial<OscBridgeState>): void {
    const next = { ...this.state, ...change };
    if ((Object.keys(next) as (keyof OscBridgeState)[]).every((k) => Object.is(next[k], this.state[k]))) return;
    this.state = next;
    for (const l of this.listeners) l();
  }
}

function sameSettings(a: LightingSettings, b: LightingSettings): boolean {
  return (Object.keys(a) as LightingSettingKey[]).every((k) => a[k] === b[k]);
}
