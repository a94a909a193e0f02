// Web Audio and media-device stand-ins for jsdom, enough for the audio input bridge.

export class FakeTrack {
  readyState: 'live' | 'ended' = 'live';
  stopped = false;
  constructor(readonly kind: 'audio' | 'video' = 'audio') {}
  stop() {
    this.stopped = true;
    this.readyState = 'ended';
  }
}

export class FakeStream {
  constructor(readonly tracks: FakeTrack[] = [new FakeTrack()]) {}
  getTracks() {
    return this.tracks;
  }
  getAudioTracks() {
    return this.tracks.filter((t) => t.kind === 'audio');
  }
}

class FakeNode {
  connected: FakeNode[] = [];
  connect(node: FakeNode) {
    this.connected.push(node);
    return node;
  }
  disconnect() {
    this.connected = [];
  }
}

export class FakeAnalyser extends FakeNode {
  fftSize = 2048;
  smoothingTimeConstant = 0.8;
  /** Level every bin reports. */
  static level = 0;
  get frequencyBinCount() {
    return this.fftSize / 2;
  }
  getByteFrequencyData(a: Uint8Array) {
    a.fill(FakeAnalyser.level);
  }
  getByteTimeDomainData(a: Uint8Array) {
    a.fill(128);
  }
}

class FakeFilter extends FakeNode {
  type = 'lowpass';
  frequency = { value: 0 };
  Q = { value: 0 };
}

export class FakeAudioContext {
  static created: FakeAudioContext[] = [];
  state: 'running' | 'suspended' | 'closed' = 'suspended';
  constructor() {
    FakeAudioContext.created.push(this);
  }
  async resume() {
    this.state = 'running';
  }
  async close() {
    this.state = 'closed';
  }
  createMediaStreamSource() {
    return new FakeNode();
  }
  createAnalyser() {
    return new FakeAnalyser();
  }
  createBiquadFilter() {
    return new FakeFilter();
  }
}

export interface FakeMediaDevices {
  getUserMedia: (constraints: MediaStreamConstraints) => Promise<FakeStream>;
  enumerateDevices: () => Promise<{ kind: string; deviceId: string; label: string; groupId: string }[]>;
}

export function installFakeMedia(devices: FakeMediaDevices): void {
  Object.defineProperty(navigator, 'mediaDevices', { value: devices, configurable: true });
  (window as unknown as { AudioContext: unknown }).AudioContext = FakeAudioContext;
  FakeAudioContext.created = [];
  FakeAnalyser.level = 0;
}
