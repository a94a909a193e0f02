import { useCallback, useEffect, useRef, useState, type MutableRefObject } from 'react';
import { errorText, invoke, isNativeHost, listen } from '../host/host';
import { showAlert } from '../ui/alerts';
import { NativeClickAnalyser, NativeKickAnalyser, NativeLevelsAnalyser } from './nativeAnalysers';
import {
  DEFAULT_BEAT_GRID,
  initialAudioState,
  type AudioInputOption,
  type AudioLevelsPayload,
  type AudioState,
  type BeatGrid,
} from './types';

export const LAST_AUDIO_DEVICE_KEY = 'sivra-last-audio-device';
export const SYSTEM_AUDIO_DEVICE_ID = 'system-audio';
export const SYSTEM_AUDIO_LABEL = '🔊 System Audio (Apple Music, Spotify, etc.)';
/**
 * The output check found a sound server with nothing to listen to: no output (sink), so no
 * monitor to capture. A user can add one without restarting anything.
 */
export const NO_OUTPUT_MESSAGE =
  'The sound server has no output to listen to. Connect or enable an output device (or add a virtual one: ' +
  'pactl load-module module-null-sink), then press Start My Visuals again.';
export const WATCHDOG_INTERVAL_MS = 2000;
export const SILENCE_RESTART_MS = 15000;
export const MAX_SILENCE_RESTARTS = 3;
/** Longest wait between two watchdog restarts after failures. */
export const MAX_RESTART_BACKOFF_MS = 60000;

interface NativeDevice {
  id: string;
  name: string;
}

interface Substitutes {
  levels: NativeLevelsAnalyser;
  kick: NativeKickAnalyser;
  click: NativeClickAnalyser;
}

interface BrowserGraph {
  context: AudioContext | null;
  stream: MediaStream | null;
  source: MediaStreamAudioSourceNode | null;
  analyser: AnalyserNode | null;
  analyserBytes: Uint8Array<ArrayBuffer> | null;
  watchdog: ReturnType<typeof setInterval> | null;
  /** Device of the last browser start; null until one succeeded, "" for the default input. */
  device: string | null;
  lastSoundAt: number;
  silenceRestarts: number;
  failedRestarts: number;
  nextRestartAt: number;
  restarting: boolean;
  /** Browser starts under way; their stream is not there yet and must not look lost. */
  starting: number;
}

interface StartOptions {
  /** Started by the watchdog: failures are quiet and retried with growing delays. */
  fromWatchdog?: boolean;
}

export interface AudioInputOptions {
  /** A short notice for the user (the remembered device was not found). */
  onNotice?: (text: string) => void;
}

export interface AudioInput {
  audioState: AudioState;
  initAudio: (deviceId?: string) => Promise<boolean>;
  changeDevice: (deviceId: string) => Promise<void>;
  beatGridRef: MutableRefObject<BeatGrid>;
}

function storedDevice(): string | null {
  try {
    return localStorage.getItem(LAST_AUDIO_DEVICE_KEY);
  } catch {
    return null;
  }
}

function forgetDevice(): void {
  try {
    localStorage.removeItem(LAST_AUDIO_DEVICE_KEY);
  } catch {
    // storage unavailable: nothing was remembered either
  }
}

/** Shown when the remembered input has gone (an interface unplugged) and System Audio starts instead. */
export function missingDeviceNotice(deviceName: string): string {
  return `Audio device '${deviceName}' not found: using System Audio`;
}

/** Notices of a native capture that lost its sound server (or device) and reconnects by itself. */
export const CAPTURE_LOST_NOTICE = 'Audio capture lost: reconnecting...';
export const CAPTURE_RESTORED_NOTICE = 'Audio capture is back';

/** Payload of `audio-capture-lost` and `audio-capture-restored`; `source` is what the page chose. */
interface CaptureEventPayload {
  source?: unknown;
  error?: unknown;
}

function captureSourceOf(payload: CaptureEventPayload | null | undefined): string {
  return typeof payload?.source === 'string' ? payload.source : '';
}

/** The capture's answer for a device name that matches no input. */
function isDeviceNotFound(error: unknown): boolean {
  return /^Device '.*' not found$/s.test(errorText(error));
}

function rememberDevice(deviceId: string): void {
  if (deviceId === '') return;
  try {
    localStorage.setItem(LAST_AUDIO_DEVICE_KEY, deviceId);
  } catch {
    // storage unavailable: the choice is simply not remembered
  }
}

/** Whether the capture still lists the device; true when the list cannot be had (the start tells). */
async function deviceListed(deviceId: string): Promise<boolean> {
  try {
    const found = await invoke<NativeDevice[]>('list_audio_devices');
    return found.some((d) => String(d.id) === deviceId || String(d.name) === deviceId);
  } catch {
    return true;
  }
}

function beatGridOf(p: AudioLevelsPayload): BeatGrid {
  return {
    beatTick: p.beat_tick,
    beatTimeMs: p.beat_time_ms,
    bpm: p.bpm,
    nextBeatTimeMs: p.next_beat_time_ms,
    beatPhase: p.beat_phase,
    nowMs: p.now_ms,
  };
}

function createAudioContext(): AudioContext {
  const w = window as unknown as { AudioContext?: typeof AudioContext; webkitAudioContext?: typeof AudioContext };
  const Ctor = w.AudioContext ?? w.webkitAudioContext;
  if (!Ctor) throw new Error('Web Audio is not available');
  return new Ctor();
}

function tracksEnded(stream: MediaStream | null): boolean {
  const tracks = stream?.getAudioTracks() ?? [];
  return tracks.length === 0 || tracks.every((t) => t.readyState === 'ended');
}

/**
 * Audio input for the visuals: native capture through the host inside the application,
 * the microphone through Web Audio in a plain browser.
 */
export function useAudioInput(options: AudioInputOptions = {}): AudioInput {
  const onNotice = useRef(options.onNotice);
  onNotice.current = options.onNotice;
  const [audioState, setAudioState] = useState<AudioState>(initialAudioState);
  const beatGridRef = useRef<BeatGrid>({ ...DEFAULT_BEAT_GRID });
  // Captures (by source) the core is still reconnecting. A device run and a system-audio run
  // can be lost together and come back one after the other.
  const lostSources = useRef(new Set<string>());
  const unlistenRef = useRef<(() => void) | null>(null);
  // Counts starts (and the teardown): a start that finds the count moved on after one of its
  // waits was overtaken and must leave what it obtained to the newer one.
  const startCount = useRef(0);
  const substitutes = useRef<Substitutes | null>(null);
  const graph = useRef<BrowserGraph>({
    context: null,
    stream: null,
    source: null,
    analyser: null,
    analyserBytes: null,
    watchdog: null,
    device: null,
    lastSoundAt: Date.now(),
    silenceRestarts: 0,
    failedRestarts: 0,
    nextRestartAt: 0,
    restarting: false,
    starting: 0,
  });

  const refreshAudioDevices = useCallback(async () => {
    if (isNativeHost()) {
      try {
        const found = await invoke<NativeDevice[]>('list_audio_devices');
        const devices: AudioInputOption[] = [
          { deviceId: SYSTEM_AUDIO_DEVICE_ID, label: SYSTEM_AUDIO_LABEL },
          ...found.map((d) => ({ deviceId: String(d.id), label: String(d.name) })),
        ];
        setAudioState((s) => ({ ...s, devices }));
      } catch {
        // the list stays as it was
      }
      return;
    }
    try {
      const all = await navigator.mediaDevices.enumerateDevices();
      const devices = all
        .filter((d) => d.kind === 'audioinput')
        .map((d) => ({ deviceId: d.deviceId, label: d.label || `Microphone ${d.deviceId.slice(0, 5)}...` }));
      setAudioState((s) => ({ ...s, devices }));
    } catch {
      // no device facility: the list stays as it was
    }
  }, []);

  const dropSubscription = () => {
    unlistenRef.current?.();
    unlistenRef.current = null;
  };

  const initNative = useCallback(
    async (deviceId?: string): Promise<boolean> => {
      const start = ++startCount.current;
      const overtaken = () => start !== startCount.current;
      try {
        dropSubscription();
        if (!substitutes.current) {
          const levels = new NativeLevelsAnalyser();
          substitutes.current = { levels, kick: new NativeKickAnalyser(levels), click: new NativeClickAnalyser(levels) };
        }
        const { levels, kick, click } = substitutes.current;
        const dataArray = new Uint8Array(256);
        const beatDataArray = new Uint8Array(128);
        const clickDataArray = new Uint8Array(128);

        const unlisten = await listen<AudioLevelsPayload>('audio-levels', (payload) => {
          levels.updateFromLevels(payload);
          beatGridRef.current = beatGridOf(payload);
        });
        if (overtaken()) {
          unlisten();
          return false;
        }
        unlistenRef.current = unlisten;

        let chosen = deviceId !== undefined ? deviceId : (storedDevice() ?? '');
        // A remembered device may have gone since (an interface unplugged). Insisting on it
        // would fail every start while the start screen hides the device choice, so it is
        // forgotten and the start goes on as on a first run. A device the user picks now
        // is tried as asked.
        const remembered = deviceId === undefined && chosen !== '' && chosen !== SYSTEM_AUDIO_DEVICE_ID;
        const giveUpRemembered = () => {
          forgetDevice();
          onNotice.current?.(missingDeviceNotice(chosen));
          chosen = '';
        };
        if (remembered && !(await deviceListed(chosen))) giveUpRemembered();
        if (overtaken()) return false;
        if (chosen !== '' && chosen !== SYSTEM_AUDIO_DEVICE_ID) {
          await invoke('stop_system_audio_capture').catch(() => {});
          if (overtaken()) return false;
          try {
            await invoke('start_audio_capture', { deviceName: chosen });
          } catch (error) {
            if (!remembered || !isDeviceNotFound(error)) {
              showAlert(`Failed to start audio capture: ${errorText(error)}`);
              return false;
            }
            giveUpRemembered();
          }
          if (overtaken()) return false;
        }
        if (chosen === '' || chosen === SYSTEM_AUDIO_DEVICE_ID) {
          let allowed: boolean;
          try {
            allowed = await invoke<boolean>('request_screen_recording_permission');
          } catch (error) {
            // The core rejects when no sound server answers at all; its text says what to do.
            if (!overtaken()) showAlert(errorText(error));
            return false;
          }
          if (overtaken()) return false;
          if (!allowed) {
            showAlert(NO_OUTPUT_MESSAGE);
            return false;
          }
          await invoke('stop_audio_capture').catch(() => {});
          if (overtaken()) return false;
          try {
            await invoke('start_system_audio_capture');
          } catch (error) {
            showAlert(`Failed to start audio capture: ${errorText(error)}`);
            return false;
          }
        }
        if (overtaken()) return false;

        rememberDevice(chosen);
        // A run stopped while it was reconnecting never reports back; the new one runs.
        lostSources.current.clear();
        setAudioState((s) => ({
          ...s,
          captureLost: false,
          isInitialized: true,
          analyser: levels,
          dataArray,
          beatAnalyser: kick,
          beatDataArray,
          clickAnalyser: click,
          clickDataArray,
          currentDeviceId: chosen,
        }));
        await refreshAudioDevices();
        return true;
      } catch (error) {
        showAlert(`Native audio initialization failed: ${errorText(error)}`);
        return false;
      }
    },
    [refreshAudioDevices],
  );

  // Declared before use by the watchdog, which calls back into the browser start.
  const initBrowserRef = useRef<(deviceId: string | undefined, options: StartOptions) => Promise<boolean>>(
    async () => false,
  );

  const watchdogTick = useCallback(async () => {
    const g = graph.current;
    if (g.restarting || g.starting > 0) return;
    if (g.context && g.context.state === 'suspended') g.context.resume().catch(() => {});
    const now = Date.now();
    const restart = async () => {
      g.restarting = true;
      try {
        const ok = await initBrowserRef.current(g.device === '' || g.device === null ? undefined : g.device, {
          fromWatchdog: true,
        });
        if (ok) {
          g.failedRestarts = 0;
          g.nextRestartAt = 0;
        } else {
          // Unplugged microphones fail again and again: wait longer after each failure.
          g.failedRestarts += 1;
          const delay = Math.min(MAX_RESTART_BACKOFF_MS, WATCHDOG_INTERVAL_MS * 2 ** g.failedRestarts);
          g.nextRestartAt = Date.now() + delay;
        }
      } finally {
        g.restarting = false;
      }
    };

    if (tracksEnded(g.stream)) {
      if (now >= g.nextRestartAt) await restart();
      return;
    }
    if (!g.analyser || !g.analyserBytes) return;
    g.analyser.getByteFrequencyData(g.analyserBytes);
    let sum = 0;
    const n = Math.min(50, g.analyserBytes.length);
    for (let i = 0; i < n; i++) sum += g.analyserBytes[i];
    if (sum > 0) {
      g.lastSoundAt = now;
      g.silenceRestarts = 0;
    } else if (now - g.lastSoundAt > SILENCE_RESTART_MS && g.silenceRestarts < MAX_SILENCE_RESTARTS) {
      g.silenceRestarts += 1;
      g.lastSoundAt = now;
      if (now >= g.nextRestartAt) await restart();
    }
  }, []);

  const initBrowser = useCallback(
    async (deviceId: string | undefined, options: StartOptions): Promise<boolean> => {
      const g = graph.current;
      const start = ++startCount.current;
      const overtaken = () => start !== startCount.current;
      g.starting += 1;
      try {
        if (!g.context) g.context = createAudioContext();
        const context = g.context;
        if (context.state === 'suspended') context.resume().catch(() => {});

        let chosen = deviceId;
        if (chosen === undefined && g.device === null) {
          const stored = storedDevice();
          if (stored) {
            const inputs = await navigator.mediaDevices.enumerateDevices();
            if (inputs.some((d) => d.kind === 'audioinput' && d.deviceId === stored)) chosen = stored;
          }
        }
        // A newer start may already own the stream that would be stopped next.
        if (overtaken()) return false;

        g.stream?.getTracks().forEach((t) => t.stop());
        g.stream = null;
        const stream = await navigator.mediaDevices.getUserMedia({
          audio: chosen ? { deviceId: { exact: chosen } } : true,
          video: false,
        });
        if (overtaken()) {
          stream.getTracks().forEach((t) => t.stop());
          return false;
        }
        g.stream = stream;

        g.source?.disconnect();
        const source = context.createMediaStreamSource(stream);
        g.source = source;

        const analyser = context.createAnalyser();
        analyser.fftSize = 256;
        analyser.smoothingTimeConstant = 0;
        source.connect(analyser);

        const band = (lowCut: number, highCut: number) => {
          const hp = context.createBiquadFilter();
          hp.type = 'highpass';
          hp.frequency.value = lowCut;
          hp.Q.value = 0.7;
          const lp = context.createBiquadFilter();
          lp.type = 'lowpass';
          lp.frequency.value = highCut;
          lp.Q.value = 0.7;
          const node = context.createAnalyser();
          node.fftSize = 256;
          node.smoothingTimeConstant = 0;
          source.connect(hp);
          hp.connect(lp);
          lp.connect(node);
          return node;
        };
        const beatAnalyser = band(40, 150);
        const clickAnalyser = band(2000, 6000);

        const device = chosen ?? '';
        g.device = device;
        g.analyser = analyser;
        g.analyserBytes = new Uint8Array(analyser.frequencyBinCount);
        rememberDevice(device);
        setAudioState((s) => ({
          ...s,
          isInitialized: true,
          analyser,
          dataArray: new Uint8Array(analyser.frequencyBinCount),
          beatAnalyser,
          beatDataArray: new Uint8Array(beatAnalyser.frequencyBinCount),
          clickAnalyser,
          clickDataArray: new Uint8Array(clickAnalyser.frequencyBinCount),
          currentDeviceId: device === '' ? s.currentDeviceId : device,
        }));
        await refreshAudioDevices();
        if (overtaken()) return false;

        if (g.watchdog) clearInterval(g.watchdog);
        g.watchdog = setInterval(() => void watchdogTick(), WATCHDOG_INTERVAL_MS);
        return true;
      } catch {
        if (!options.fromWatchdog && !overtaken()) {
          showAlert('Could not access microphone. Please ensure permissions are granted.');
        }
        return false;
      } finally {
        g.starting -= 1;
      }
    },
    [refreshAudioDevices, watchdogTick],
  );
  initBrowserRef.current = initBrowser;

  const initAudio = useCallback(
    (deviceId?: string) => (isNativeHost() ? initNative(deviceId) : initBrowser(deviceId, {})),
    [initNative, initBrowser],
  );

  const changeDevice = useCallback(
    async (deviceId: string) => {
      await initAudio(deviceId);
    },
    [initAudio],
  );

  // The core reconnects a capture whose server went away; the performer hears of both ends,
  // and `captureLost` stays up in between (the notices last two seconds, an outage longer).
  useEffect(() => {
    if (!isNativeHost()) return;
    let ended = false;
    const stops: (() => void)[] = [];
    const lost = lostSources.current;
    const showLost = () => {
      const captureLost = lost.size > 0;
      setAudioState((s) => (s.captureLost === captureLost ? s : { ...s, captureLost }));
    };
    const follow = (event: string, text: string, mark: (source: string) => void) => {
      listen<CaptureEventPayload>(event, (payload) => {
        mark(captureSourceOf(payload));
        showLost();
        onNotice.current?.(text);
      }).then(
        (stop) => (ended ? stop() : stops.push(stop)),
        () => {},
      );
    };
    follow('audio-capture-lost', CAPTURE_LOST_NOTICE, (source) => lost.add(source));
    follow('audio-capture-restored', CAPTURE_RESTORED_NOTICE, (source) => lost.delete(source));
    return () => {
      ended = true;
      stops.forEach((stop) => stop());
      // Nothing follows the captures any more: a sign left up could only go stale.
      lost.clear();
      showLost();
    };
  }, []);

  useEffect(() => {
    const onVisible = () => {
      const context = graph.current.context;
      if (document.visibilityState === 'visible' && context?.state === 'suspended') {
        context.resume().catch(() => {});
      }
    };
    document.addEventListener('visibilitychange', onVisible);
    return () => document.removeEventListener('visibilitychange', onVisible);
  }, []);

  // Teardown waits one task: React's development double-mount runs cleanup and setup back to
  // back, and that must not stop a capture or close the audio context.
  const pendingTeardown = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => {
    if (pendingTeardown.current) clearTimeout(pendingTeardown.current);
    pendingTeardown.current = null;
    const g = graph.current;
    return () => {
      pendingTeardown.current = setTimeout(() => {
        pendingTeardown.current = null;
        startCount.current += 1;
        dropSubscription();
        // The device capture is deliberately left running; only system audio stops.
        if (isNativeHost()) invoke('stop_system_audio_capture').catch(() => {});
        if (g.watchdog) clearInterval(g.watchdog);
        g.watchdog = null;
        g.stream?.getTracks().forEach((t) => t.stop());
        g.stream = null;
        if (g.context && g.context.state !== 'closed') g.context.close().catch(() => {});
        g.context = null;
      }, 0);
    };
  }, []);

  return { audioState, initAudio, changeDevice, beatGridRef };
}
