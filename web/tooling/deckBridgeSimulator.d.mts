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

/** Plays the steps to one client socket; returns a function that stops them. */
export function playScript(socket: { readyState: number; OPEN: number; send(text: string): void }, steps: SimulatorStep[], loop: boolean): () => void;

export function startSimulator(options?: { port?: number; steps?: SimulatorStep[]; loop?: boolean; log?: (line: string) => void }): {
  server: WebSocketServer;
  broadcast(message: unknown): void;
  ready: Promise<number>;
  close(): Promise<void>;
};
