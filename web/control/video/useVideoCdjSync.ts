import { useCallback, useContext, useRef } from 'react';
import { DeckStatusContext } from '../decks/DeckStatusProvider';
import type { DeckStatus } from '../decks/deckTypes';
import { syncMasterDeck } from '../decks/masterDeck';
import { initialSyncState, resetSyncState, syncStep, type SyncableVideo, type SyncState, type SyncStatus } from './videoCdjSync';

export interface VideoCdjSync {
  syncVideo(video: SyncableVideo | null): SyncStatus;
  resetSync(): void;
  getMasterDeck(): DeckStatus | null;
}

// One servo per video source, whoever calls it: several scenes syncing the shared video
// must not each nudge it on their own schedule.
const servos = new WeakMap<SyncableVideo, SyncState>();
const idle = initialSyncState();

function servoOf(video: SyncableVideo | null): SyncState {
  if (!video) return idle;
  let s = servos.get(video);
  if (!s) {
    s = initialSyncState();
    servos.set(video, s);
  }
  return s;
}

/**
 * The video-to-deck sync. `syncVideo` is meant to be called every frame; it reads the
 * latest published deck statuses without causing renders. Outside the deck provider there
 * is never a master.
 */
export function useVideoCdjSync(now: () => number = () => performance.now()): VideoCdjSync {
  const ctx = useContext(DeckStatusContext);
  const ctxRef = useRef(ctx);
  ctxRef.current = ctx;
  const clock = useRef(now);
  clock.current = now;
  const lastVideo = useRef<SyncableVideo | null>(null);

  const getMasterDeck = useCallback(() => {
    const c = ctxRef.current;
    return c ? syncMasterDeck(c.getDeckStatus(2), c.getDeckStatus(3)) : null;
  }, []);
  const syncVideo = useCallback(
    (video: SyncableVideo | null) => {
      lastVideo.current = video;
      return syncStep(servoOf(video), video, getMasterDeck(), clock.current());
    },
    [getMasterDeck],
  );
  const resetSync = useCallback(() => {
    if (lastVideo.current) resetSyncState(servoOf(lastVideo.current));
  }, []);
  return { syncVideo, resetSync, getMasterDeck };
}
