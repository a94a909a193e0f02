import type { DeckStatus, MasterTrack } from './deckTypes';

// The deck bridge's messages as the front end reads them. Anything else, or a text that is
// not JSON, is no message at all.
export type DeckMessage =
  | { type: 'deckStatus'; status: DeckStatus }
  | { type: 'newMasterTrack'; track: Omit<MasterTrack, 'timestamp'> }
  | { type: 'masterLost' }
  | { type: 'rekordboxBlocking'; message: string }
  | { type: 'portClear' };

type Json = Record<string, unknown>;

const isObject = (v: unknown): v is Json => typeof v === 'object' && v !== null && !Array.isArray(v);
const text = (v: unknown): string | null => (typeof v === 'string' ? v : null);
const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

function readStatus(p: Json): DeckStatus | null {
  const deck = num(p.deck);
  if (deck === null) return null;
  return {
    deck,
    trackLoaded: p.trackLoaded === true,
    trackPlaying: p.trackPlaying === true,
    trackPaused: p.trackPaused === true,
    looping: p.looping === true,
    title: text(p.title),
    artist: text(p.artist),
    bpm: num(p.bpm),
    isMaster: p.isMaster === true,
    isOnAir: p.isOnAir === true,
    beatInMeasure: num(p.beatInMeasure),
    duration: num(p.duration),
    trackTime: num(p.trackTime),
  };
}

export function parseDeckMessage(raw: unknown): DeckMessage | null {
  if (typeof raw !== 'string') return null;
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
          title: text(payload.title) ?? '',
          artist: text(payload.artist),
          bpm: num(payload.bpm),
          duration: num(payload.duration),
          deck: num(payload.deck) ?? 0,
        },
      };
    }
    case 'masterLost':
      return { type: 'masterLost' };
    case 'rekordboxBlocking': {
      const message = payload && text(payload.message);
      return message === null ? null : { type: 'rekordboxBlocking', message };
    }
    case 'portClear':
      return { type: 'portClear' };
    default:
      return null;
  }
}
