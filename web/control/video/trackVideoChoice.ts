import type { VideoRecord } from '../../library/records';
import type { WebDatabase } from '../../library/WebDatabase';
import { songIdFor, videoIdForPath } from '../../library/ids';
import { defaultVideoFile } from '../../visuals/visualizerParams';
import { libraryPathOfAddress, libraryVideoAddress } from '../../visuals/video/libraryAddress';
import { libraryEntryForPath } from '../../visuals/video/videoLibraryEntries';
import type { MasterTrack } from '../decks/deckTypes';
import { fuzzyTitleMatch } from './fuzzyTitleMatch';

export type LibraryVideo = Pick<VideoRecord, 'path' | 'displayName'>;

export interface VideoChoiceDeps {
  database(): Promise<Pick<WebDatabase, 'findOrCreateSong' | 'getDefaultVideoForSong' | 'getVideo' | 'storeVideoEntry' | 'setDefaultVideoForSong'>>;
  /** Sets `videoUrl`, turns sync on and unpauses, as one update. */
  playSyncedVideo(url: string): void;
  notify(text: string): void;
  random(): number;
}

export interface ChosenVideo {
  url: string;
  how: 'saved' | 'title' | 'random';
}

/**
 * Picks the video for a new master track: the one saved for the song, else the first whose
 * name resembles the title, else a random one (not the default clip while others exist).
 * Returns the song id the choice was made for, so a later manual choice can be saved to it.
 */
export async function selectVideoForTrack(
  track: MasterTrack,
  libraryVideos: readonly LibraryVideo[],
  videoRoot: string,
  deps: VideoChoiceDeps,
): Promise<{ songId: string; chosen: ChosenVideo } | null> {
  if (!track.title || libraryVideos.length === 0) return null;
  const title = track.title;
  const artist = track.artist || 'Unknown Artist';
  const songId = songIdFor(title, artist);
  const choose = (video: LibraryVideo, how: ChosenVideo['how']) => {
    const url = libraryVideoAddress(videoRoot, video.path);
    deps.playSyncedVideo(url);
    const suffix = how === 'saved' ? ' (saved)' : how === 'random' ? ' (random)' : '';
    deps.notify(`Video: ${video.displayName}${suffix}`);
    return { songId, chosen: { url, how } };
  };

  try {
    const db = await deps.database();
    const extra: { bpm?: number; duration?: number; source: string } = { source: 'cdj' };
    if (track.bpm) extra.bpm = track.bpm;
    if (track.duration) extra.duration = track.duration;
    await db.findOrCreateSong(title, artist, extra);
    const saved = await db.getDefaultVideoForSong(songId);
    if (saved) return choose(saved, 'saved');
  } catch {
    // No database: the title match and the random choice still work.
  }

  const byTitle = libraryVideos.find((v) => fuzzyTitleMatch(title, v.path) || fuzzyTitleMatch(title, v.displayName));
  if (byTitle) return choose(byTitle, 'title');

  const others = libraryVideos.filter((v) => v.path !== defaultVideoFile);
  const pick = others.length > 0 ? others[Math.min(others.length - 1, Math.floor(deps.random() * others.length))] : libraryVideos[0];
  return choose(pick, 'random');
}

/**
 * Remembers a video the user chose while a song is known as that song's video. The video
 * record is created when the library has not stored it yet. Failures leave the choice playing.
 */
export async function rememberVideoForSong(
  songId: string,
  url: string,
  videoRoot: string,
  database: VideoChoiceDeps['database'],
): Promise<void> {
  const path = libraryPathOfAddress(url, videoRoot) ?? url;
  try {
    const db = await database();
    const id = videoIdForPath(path);
    let video = await db.getVideo(id);
    if (!video) {
      await db.storeVideoEntry(libraryEntryForPath(path));
      video = await db.getVideo(id);
    }
    if (video) await db.setDefaultVideoForSong(songId, video.id);
  } catch {
    // The chosen video still plays; only the memory of it is lost.
  }
}
