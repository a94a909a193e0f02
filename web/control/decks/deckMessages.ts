import type { DeckStatus, MasterTrack } from './deckTypes';

// The deck bridge's messages as the front end reads them. Anything else, or a text that is
// not JSON, is no message at all.
export type DeckMessage =
  | { type: 'deckStatus'; status: DeckStatus }
  | { type: 'newMasterTrack'; track: Omit<MasterTrack, 'timestamp'> }
  | { type: 'masterLost' }
  | { type: 'rekordboxBlocking'; message: string }
  | { type: 'portClear' };

//
// The bridge is outside input: any local process can take its port. Texts are cut to a
// length a stage display can use, and only the deck numbers the application reads are kept,
// so nothing a bridge sends grows without bound.

type Json = Record<string, unknown>;

/** Longest track title or artist kept, in UTF-16 code units. */
export const MAX_TRACK_TEXT = 256;
/** Longest port-blocking warning kept. */
export const MAX_WARNING_TEXT = 512;
/** Deck numbers kept: players 1 to 4. */
export const MAX_DECK = 4;

const isObject = (v: unknown): v is Json => typeof v === 'object' && v !== null && !Array.isArray(v);
const text = (v: unknown): string | null => (typeof v === 'string' ? v : null);
const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

/** A text cut to `max` code units, never in the middle of a surrogate pair. */
export function capText(v: string, max: number): string {
  if (v.length <= max) return v;
  const end = /[\uD800-\uDBFF]/.test(v[max - 1]) ? max - 1 : max;
  return v.slice(0, end);
}

const trackText = (v: unknown): string | null => {
  const t = text(v);
  return t === null ? null : capText(t, MAX_TRACK_TEXT);
};

/** A deck number the application reads (a whole number 1..4), else null. */
export function deckNumber(v: unknown): number | null {
  return Number.isInteger(v) && (v as number) >= 1 && (v as number) <= MAX_DECK ? (v as number) : null;
}

function readStatus(p: Json): DeckStatus | null {
  const deck = deckNumber(p.deck);
  if (deck === null) return null;
  const trackTime = num(p.trackTime);
  return {
    deck,
    trackLoaded: p.trackLoaded === true,
    trackPlaying: p.trackPlaying === true,
    trackPaused: p.trackPaused === true,
    looping: p.looping === true,
    title: trackText(p.title),
    artist: trackText(p.artist),
    bpm: num(p.bpm),
    isMaster: p.isMaster === true,
    isOnAir: p.isOnAir === true,
    beatInMeasure: num(p.beatInMeasure),
    duration: num(p.duration),
    // A position before the track's start is its start.
    trackTime: trackTime === null ? null : Math.max(0, trackTime),
  };
}

/** Longest message read at all; the bridge's own messages are a few hundred characters. */
export const MAX_MESSAGE_TEXT = 1 << 20;

export function parseDeckMessage(raw: unknown): DeckMessage | null {
  if (typeof raw !== 'string' || raw.length > MAX_MESSAGE_TEXT) return null;
  let m: unknown;
  try {
    m = JSON.parse(raw);
  } catch {
    return null;
  }
  if (!isObject(m)) return null;
  const payload = isObject(m.payload) ? m.payload : null;
  switch (m.type) {
    case 'deckStatus': {
      const status = payload && readStatus(payload);
      return status ? { type: 'deckStatus', status } : null;
    }
    case 'newMasterTrack': {
      if (!payload) return null;
      return {
        type: 'newMasterTrack',
        track: {
          title: trackText(payload.title) ?? '',
          artist: trackText(payload.artist),
          bpm: num(payload.bpm),
          duration: num(payload.duration),
          deck: deckNumber(payload.deck) ?? 0,
        },
      };
    }
    case 'masterLost':
      return { type: 'masterLost' };
    case 'rekordboxBlocking': {
      const message = payload && text(payload.message);
      return message === null ? null : { type: 'rekordboxBlocking', message: capText(message, MAX_WARNING_TEXT) };
    }
    case 'portClear':
      return { type: 'portClear' };
    default:
      return null;
  }
}
