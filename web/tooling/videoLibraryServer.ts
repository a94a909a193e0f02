import { createReadStream, statSync } from 'node:fs';
import { extname, resolve, sep } from 'node:path';
import type { IncomingMessage, ServerResponse } from 'node:http';
import type { Plugin } from 'vite';

// In a plain browser the front end reads its video library from "/videos" on its own
// server. The clips live once, in the resource folder, so the dev and preview servers
// serve that folder instead of a copy under public/.

const MIME: Record<string, string> = {
  '.mp4': 'video/mp4',
  '.webm': 'video/webm',
  '.mov': 'video/quicktime',
  '.json': 'application/json; charset=utf-8',
};

export const VIDEO_LIBRARY_URL_PREFIX = '/videos';

type Next = (err?: unknown) => void;

export function videoLibraryMiddleware(folder: string) {
  const root = resolve(folder);
  return (req: IncomingMessage, res: ServerResponse, next: Next): void => {
    const url = req.url ?? '';
    if (req.method !== 'GET' && req.method !== 'HEAD') return next();
    if (url !== VIDEO_LIBRARY_URL_PREFIX && !url.startsWith(VIDEO_LIBRARY_URL_PREFIX + '/')) return next();
    let relative: string;
    try {
      relative = decodeURIComponent(url.slice(VIDEO_LIBRARY_URL_PREFIX.length).split('?')[0]);
    } catch {
      res.statusCode = 400;
      res.end('bad path');
      return;
    }
    const file = resolve(root, '.' + relative);
    if (file !== root && !file.startsWith(root + sep)) {
      res.statusCode = 403;
      res.end('outside the video library');
      return;
    }
    let size: number;
    try {
      const st = statSync(file);
      if (!st.isFile()) throw new Error('not a file');
      size = st.size;
    } catch {
      res.statusCode = 404;
      res.end('not found');
      return;
    }
    res.setHeader('Content-Type', MIME[extname(file).toLowerCase()] ?? 'application/octet-stream');
    res.setHeader('Accept-Ranges', 'bytes');
    res.setHeader('Cache-Control', 'no-cache');
    // Media elements ask for byte ranges; without them a video cannot seek or loop cleanly.
    const range = /^bytes=(\d*)-(\d*)$/.exec(req.headers.range ?? '');
    let start = 0;
    let end = size - 1;
    if (range && (range[1] !== '' || range[2] !== '')) {
      if (range[1] === '') {
        start = Math.max(0, size - Number(range[2]));
      } else {
        start = Number(range[1]);
        if (range[2] !== '') end = Math.min(end, Number(range[2]));
      }
      if (start > end || start >= size) {
        res.statusCode = 416;
        res.setHeader('Content-Range', `bytes */${size}`);
        res.end();
        return;
      }
      res.statusCode = 206;
      res.setHeader('Content-Range', `bytes ${start}-${end}/${size}`);
    }
    res.setHeader('Content-Length', String(end - start + 1));
    if (req.method === 'HEAD' || size === 0) {
      res.end();
      return;
    }
    createReadStream(file, { start, end }).pipe(res);
  };
}

export function videoLibraryPlugin(folder: string): Plugin {
  return {
    name: 'sivra-video-library',
    configureServer(server) {
      server.middlewares.use(videoLibraryMiddleware(folder));
    },
    configurePreviewServer(server) {
      server.middlewares.use(videoLibraryMiddleware(folder));
    },
  };
}
