// Lighting settings as typed in the panel, and what the bridge will accept of them. The
// bridge refuses a whole config message whose port is not an unsigned 16-bit integer or
// whose cue argument is not a 32-bit integer, and tells nobody; so the client checks first.

export interface CueConfig {
  address: string;
  argument: number | null;
}

/** A cue text: an address and an optional number, separated by blanks ("/show/cue/index 2"). */
export function parseCueText(text: string): CueConfig {
  const tokens = text.trim().split(/\s+/).filter((t) => t !== '');
  const address = tokens[0] ?? '';
  const match = tokens[1]?.match(/^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?/);
  return { address, argument: match ? Number(match[0]) : null };
}

export const DEFAULT_OSC_PORT = 7672;

/** The port text as the config sends it: its leading integer, or 7672 when that is no number or 0. */
export function configPort(text: string): number {
  const n = Number.parseInt(text.trim(), 10);
  return Number.isNaN(n) || n === 0 ? DEFAULT_OSC_PORT : n;
}

const INT32_MIN = -2147483648;
const INT32_MAX = 2147483647;

/** Why the bridge would refuse (or could not use) a port text; null when it is fine. Empty means the default. */
export function portProblem(text: string): string | null {
  const t = text.trim();
  if (t === '') return null;
  if (!/^\d+$/.test(t)) return `OSC port "${t}" is not a whole number`;
  if (Number(t) > 65535) return `OSC port ${t} is above 65535`;
  return null;
}

export function hostProblem(text: string): string | null {
  const t = text.trim();
  if (t === '') return 'OSC IP is empty';
  if (/\s/.test(t)) return `OSC IP "${t}" contains a blank`;
  return null;
}

/** Why a cue text cannot be sent; null when it is fine. */
export function cueProblem(label: string, text: string): string | null {
  const tokens = text.trim().split(/\s+/).filter((t) => t !== '');
  if (tokens.length === 0) return `${label}: no OSC address`;
  if (!tokens[0].startsWith('/')) return `${label}: the OSC address must begin with "/"`;
  if (tokens.length > 2) return `${label}: one address and at most one number`;
  if (tokens.length === 2) {
    if (!/^[+-]?\d+$/.test(tokens[1])) return `${label}: "${tokens[1]}" is not a whole number`;
    const n = Number(tokens[1]);
    if (n < INT32_MIN || n > INT32_MAX) return `${label}: ${tokens[1]} is out of range`;
  }
  return null;
}
