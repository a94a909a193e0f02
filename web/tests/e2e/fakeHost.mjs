// Installed with addInitScript: a host bridge object present before the page's own scripts,
// recording every call and letting the test deliver events.
export function installFakeHost(answers) {
  const listeners = new Map();
  window.__hostCalls = [];
  window.__hostDeliver = (event, payload) => {
    for (const handler of listeners.get(event) ?? []) handler(payload);
  };
  window.__SIVRA_HOST__ = {
    label: 'main',
    async invoke(command, args) {
      window.__hostCalls.push({ kind: 'invoke', name: command, args: args ?? null });
      if (!(command in answers)) throw `command ${command} not found`;
      return answers[command];
    },
    async listen(event, handler) {
      window.__hostCalls.push({ kind: 'listen', name: event });
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event).add(handler);
      return () => listeners.get(event)?.delete(handler);
    },
    async emit(event, payload) {
      window.__hostCalls.push({ kind: 'emit', name: event, args: payload ?? null });
    },
    async op(area, operation, args) {
      const name = `${area}:${operation}`;
      window.__hostCalls.push({ kind: 'op', name, args: args ?? null });
      return name in answers ? answers[name] : null;
    },
    assetUrl: (path) => `asset://localhost/${encodeURIComponent(path)}`,
  };
}

export const NATIVE_ANSWERS = {
  'app:version': '0.1.5',
  'window:is_fullscreen': false,
  list_audio_devices: [{ id: 'Monitor of Null Output', name: 'Monitor of Null Output' }],
  request_screen_recording_permission: true,
  stop_audio_capture: null,
  start_system_audio_capture: null,
  stop_system_audio_capture: null,
  start_audio_capture: null,
  set_beat_sensitivity: null,
};
