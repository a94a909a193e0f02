import { assetUrl, isNativeHost, resolveResource } from '../../host/host';
import { getDatabase } from '../../library/getDatabase';
import type { VideoRecord } from '../../library/records';
import type { VideoLibraryDeps } from './loadVideoLibrary';

/** The page's own facilities for loading the library: host bridge, fetch and database. */
export function browserVideoLibraryDeps(): VideoLibraryDeps<VideoRecord> {
  return {
    isNativeHost,
    resolveResource,
    assetUrl,
    fetch: (url) => fetch(url),
    openStore: async () => {
      const db = await getDatabase();
      return { syncVideosFromFilesystem: (e) => db.syncVideosFromFilesystem(e), getVideos: () => db.getVideos() };
    },
  };
}
