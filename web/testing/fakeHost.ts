// A scripted stand-in for the native host bridge: records every call in order, answers
// commands from a table and lets a test deliver events to the page's listeners.
import type { SivraHost } from '../host/host';

type Answer = unknown | ((args: Record<string, unknown> | undefined) => unknown);

export interface FakeHost extends SivraHost {
  /** Every invoke and op in call order, e.g. "invoke:start_audio_capture" or "op:shell:open". */
  calls: { kind: 'invoke' | 'op' | 'listen' | 'unlisten' | 'emit'; name: string; args?: unknown }[];
  answers: Map<string, Answer>;
  deliver(event: string, payload: unknown): void;
  listenerCount(event: string): number;
}

export class HostRejection {
  constructor(readonly text: string) {}
}

export function createFakeHost(answers: Record<string, Answer> = {}, label = 'main'): FakeHost {
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const host: FakeHost = {
    label,
    calls: [],
    answers: new Map(Object.entries(answers)),
    async invoke(command, args) {
      host.calls.push({ kind: 'invoke', name: command, args });
      if (!host.answers.has(command)) throw `command ${command} not found`;
      const answer = host.answers.get(command);
      const value = typeof answer === 'function' ? (answer as (a: unknown) => unknown)(args) : answer;
      if (value instanceof HostRejection) throw value.text;
      return value;
    },
    async listen(event, handler) {
      host.calls.push({ kind: 'listen', name: event });
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event)!.add(handler);
      return () => {
        host.calls.push({ kind: 'unlisten', name: event });
        listeners.get(event)?.delete(handler);
      };
    },
    async emit(event, payload) {
      host.calls.push({ kind: 'emit', name: event, args: payload });
    },
    async op(area, operation, args) {
      const name = `${area}:${operation}`;
      host.calls.push({ kind: 'op', name, args });
      if (!host.answers.has(name)) return null;
      const answer = host.answers.get(name);
      const value = typeof answer === 'function' ? (answer as (a: unknown) => unknown)(args) : answer;
      if (value instanceof HostRejection) throw value.text;
      return value;
    },
    assetUrl: (path) => `asset://localhost/${encodeURIComponent(path)}`,
    deliver(event, payload) {
      for (const handler of listeners.get(event) ?? []) handler(payload);
    },
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
  };
  return host;
}

/** The names of the recorded invokes and ops, in order. */
export function commandNames(host: FakeHost): string[] {
  return host.calls.filter((c) => c.kind === 'invoke' || c.kind === 'op').map((c) => c.name);
}
