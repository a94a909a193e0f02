import type { WebDatabase } from './WebDatabase';

export const NO_DATABASE_BACKEND = 'No supported database backend available';

let store: WebDatabase | null = null;
let opening: Promise<WebDatabase> | null = null;

/** The page's one database, opened on first use; concurrent first callers share the opening. */
export function getDatabase(): Promise<WebDatabase> {
  if (store && store.isReady()) return Promise.resolve(store);
  if (opening) return opening;
  const attempt = (async () => {
    if (typeof indexedDB === 'undefined' || indexedDB === null) throw new Error(NO_DATABASE_BACKEND);
    // The store and its wrapper library load on demand, out of the main bundle.
    const { WebDatabase } = await import('./WebDatabase');
    const db = new WebDatabase();
    await db.init();
    store = db;
    return db;
  })();
  opening = attempt;
  // A failed opening is forgotten so that the next call tries again.
  attempt.catch(() => {
    if (opening === attempt) opening = null;
  });
  return attempt;
}
