import type { DeckStatus } from '../decks/deckTypes';
import { transportMasterDeck } from '../decks/masterDeck';

export interface TransportActions {
  /** Resumes the paused video; the sync setting is left as it is. */
  resume(): void;
  /** Pauses the video; its size and the sync setting are left as they are. */
  pause(): void;
  /** Turns the sync off and leaves the video playing or stopped as it is. */
  runFree(): void;
}

/**
 * Starts and stops the video with the master deck (deck 2, else deck 3). Only a change is
 * acted on: the first sight of a stopped master does nothing, losing the master pauses once.
 * A lost connection to the bridge is no news about the decks: the master then goes without
 * a word from them, and the video runs on unsynced instead of stopping mid-show.
 */
export class MasterTransport {
  private masterPresent = false;
  private playing: boolean | null = null;

  constructor(private readonly actions: TransportActions) {}

  followMasterTransport(deck2: DeckStatus | null, deck3: DeckStatus | null, bridgeConnected = true): void {
    const master = transportMasterDeck(deck2, deck3);
    if (!master) {
      if (this.masterPresent) {
        if (bridgeConnected) this.actions.pause();
        else this.actions.runFree();
      }
      this.masterPresent = false;
      this.playing = null;
      return;
    }
    this.masterPresent = true;
    const playing = (master.trackPlaying && !master.trackPaused) || master.looping;
    if (this.playing === null) {
      if (playing) this.actions.resume();
    } else if (this.playing !== playing) {
      if (playing) this.actions.resume();
      else this.actions.pause();
    }
    this.playing = playing;
  }
}
