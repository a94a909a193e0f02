import { useEffect, useMemo, useRef, useState } from 'react';
import type { VideoRecord } from '../../library/records';
import { isNativeHost } from '../../host/host';
import { browserVideoLibraryDeps } from './browserVideoLibraryDeps';
import { BROWSER_VIDEO_ROOT, loadVideoLibrary, type VideoLibraryDeps } from './loadVideoLibrary';
import { filterVideosByFolder } from './videoLibraryOrder';

export interface VideoLibraryState {
  videoRoot: string;
  libraryVideos: VideoRecord[];
  videoFolders: string[];
  selectedFolder: string | null;
  setSelectedFolder(folder: string | null): void;
  libraryLoading: boolean;
  visibleVideos: VideoRecord[];
  libraryPaths: string[];
  /** The latest root, for callbacks that outlive a render. */
  videoRootRef: { current: string };
}

/**
 * The library as the application holds it: loaded once at mount; when it holds videos the
 * initial one is handed to `onInitialVideo` with its full address.
 */
export function useVideoLibrary(
  onInitialVideo: (url: string) => void,
  deps: () => VideoLibraryDeps<VideoRecord> = browserVideoLibraryDeps,
): VideoLibraryState {
  const [videoRoot, setVideoRoot] = useState(BROWSER_VIDEO_ROOT);
  const [libraryVideos, setLibraryVideos] = useState<VideoRecord[]>([]);
  const [libraryPaths, setLibraryPaths] = useState<string[]>([]);
  const [videoFolders, setVideoFolders] = useState<string[]>([]);
  const [selectedFolder, setSelectedFolder] = useState<string | null>(null);
  const [libraryLoading, setLibraryLoading] = useState(true);
  const videoRootRef = useRef(BROWSER_VIDEO_ROOT);
  const initialVideo = useRef(onInitialVideo);
  initialVideo.current = onInitialVideo;
  const depsRef = useRef(deps);
  const native = isNativeHost();

  useEffect(() => {
    let current = true;
    void loadVideoLibrary(depsRef.current()).then((result) => {
      if (!current) return;
      setVideoRoot(result.videoRoot);
      videoRootRef.current = result.videoRoot;
      if (result.loaded) {
        setLibraryVideos(result.loaded.libraryVideos);
        setLibraryPaths(result.loaded.libraryPaths);
        setVideoFolders(result.loaded.videoFolders);
        if (result.loaded.initialVideoUrl) initialVideo.current(result.loaded.initialVideoUrl);
      }
      setLibraryLoading(false);
    });
    return () => {
      current = false;
    };
  }, [native]);

  const visibleVideos = useMemo(() => filterVideosByFolder(libraryVideos, selectedFolder), [libraryVideos, selectedFolder]);

  return {
    videoRoot,
    libraryVideos,
    videoFolders,
    selectedFolder,
    setSelectedFolder,
    libraryLoading,
    visibleVideos,
    libraryPaths,
    videoRootRef,
  };
}
