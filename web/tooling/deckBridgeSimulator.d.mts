// Types of the deck-bridge simulator for the TypeScript that uses it.
import type { WebSocketServer } from 'ws';

export interface SimulatorStep {
  at: number;
  send?: unknown;
  play?: Record<string, unknown>;
  every?: number;
  until?: number;
}

export function loadScript(path: string): SimulatorStep[];

export function startSimulator(options?: { port?: number; steps?: SimulatorStep[]; loop?: boolean; log?: (line: string) => void }): {
  server: WebSocketServer;
  broadcast(message: unknown): void;
  ready: Promise<number>;
  close(): Promise<void>;
};
