import './trackAnnouncement.css';
import { useEffect, useState, useSyncExternalStore } from 'react';
import type { AudioState } from '../../audio/types';
import { useMasterDeck, useNewMasterTrack } from '../decks/deckHooks';
import { AnnouncementMachine } from './announcementMachine';
import { useBassPulse } from './useBassPulse';

export interface TrackAnnouncementOverlayProps {
  audioState?: AudioState | null;
  energyZoom?: boolean;
  audioSensitivity?: number;
  /** For tests: the phase machine to drive. */
  createMachine?: () => AnnouncementMachine;
}

/** A new master track, large in the middle, then in the lower right corner while it plays. */
export function TrackAnnouncementOverlay({ audioState = null, energyZoom = false, audioSensitivity = 1, createMachine = () => new AnnouncementMachine() }: TrackAnnouncementOverlayProps) {
  const { track } = useNewMasterTrack();
  const master = useMasterDeck();
  const [machine] = useState(createMachine);
  useEffect(() => () => machine.dispose(), [machine]);
  useEffect(() => machine.announce(track), [machine, track]);
  useEffect(() => machine.setMasterDeck(master), [machine, master]);
  const { phase, record, fadeFrom } = useSyncExternalStore(machine.subscribe, machine.getState);
  const pulsing = useBassPulse(audioState, energyZoom && phase !== 'hidden', audioSensitivity);

  if (phase === 'hidden' || !record) return null;
  const place = phase === 'center' || (phase === 'fading' && fadeFrom === 'center') ? 'center' : 'corner';
  const classes = ['track-announcement-container', place, phase === 'fading' ? 'fading' : '', pulsing ? 'pulse' : ''].filter(Boolean).join(' ');
  return (
    <div className={classes} data-phase={phase} data-testid="track-announcement" aria-live="polite">
      {place === 'center' && <div className="center-glow" />}
      <h1 className="track-title">{record.title}</h1>
      {record.artist && <div className="track-artist">{record.artist}</div>}
      {record.bpm !== null && record.bpm !== 0 && <div className="track-bpm">{record.bpm} BPM</div>}
    </div>
  );
}
