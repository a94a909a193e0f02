import { useCallback, useEffect, useRef, useState } from 'react';
import { getDatabase } from '../../library/getDatabase';
import { useDeckBridgeConnected, useDeckStatus, useNewMasterTrack } from '../decks/deckHooks';
import { MasterTransport } from './masterTransport';
import { rememberVideoForSong, selectVideoForTrack, type LibraryVideo, type VideoChoiceDeps } from './trackVideoChoice';

export interface TrackVideoChoiceOptions {
  libraryVideos: readonly LibraryVideo[];
  videoRoot: string;
  /** `videoUrl` set, sync on and unpaused, in one update. */
  playSyncedVideo(url: string): void;
  /** `videoUrl` set (or cleared) with sync off. */
  playChosenVideo(url: string | null): void;
  resumeVideo(): void;
  pauseVideo(): void;
  /** Sync off, the video left playing or stopped (the bridge connection is gone). */
  runVideoFree(): void;
  notify(text: string): void;
}

/**
 * Ties the library videos to the decks: a new master track picks its video, the master
 * deck starts and stops it, and a video the user picks while a song is known becomes that
 * song's video. Returns `selectVideoByUrl` for the panel's video chooser.
 */
export function useTrackVideoChoice(options: TrackVideoChoiceOptions): { selectVideoByUrl(url: string | null): void; currentSongId: string | null } {
  const { track } = useNewMasterTrack();
  const deck2 = useDeckStatus(2);
  const deck3 = useDeckStatus(3);
  const bridgeConnected = useDeckBridgeConnected();
  const opts = useRef(options);
  opts.current = options;
  const songId = useRef<string | null>(null);
  const [currentSongId, setCurrentSongId] = useState<string | null>(null);

  const deps = useRef<VideoChoiceDeps>({
    database: getDatabase,
    playSyncedVideo: (url) => opts.current.playSyncedVideo(url),
    notify: (text) => opts.current.notify(text),
    random: Math.random,
  });

  const { libraryVideos, videoRoot } = options;
  useEffect(() => {
    if (!track) return;
    let current = true;
    void selectVideoForTrack(track, libraryVideos, videoRoot, {
      ...deps.current,
      // A newer announcement overtakes an older one still waiting for the database.
      playSyncedVideo: (url) => current && deps.current.playSyncedVideo(url),
      notify: (text) => current && deps.current.notify(text),
    }).then((result) => {
      if (!current || !result) return;
      songId.current = result.songId;
      setCurrentSongId(result.songId);
    });
    return () => {
      current = false;
    };
  }, [track, libraryVideos, videoRoot]);

  const transport = useRef<MasterTransport | null>(null);
  transport.current ??= new MasterTransport({
    resume: () => opts.current.resumeVideo(),
    pause: () => opts.current.pauseVideo(),
    runFree: () => opts.current.runVideoFree(),
  });
  useEffect(() => {
    transport.current!.followMasterTransport(deck2, deck3, bridgeConnected);
  }, [deck2, deck3, bridgeConnected]);

  const selectVideoByUrl = useCallback((url: string | null) => {
    const chosen = url || null;
    opts.current.playChosenVideo(chosen);
    if (songId.current && chosen) void rememberVideoForSong(songId.current, chosen, opts.current.videoRoot, deps.current.database);
  }, []);

  return { selectVideoByUrl, currentSongId };
}
