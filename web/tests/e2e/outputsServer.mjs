// The NDI side of the output tests: sivra-headless running the frame server on its fixed port
// (ws://localhost:9900) with the stand-in NDI runtime, which writes the newest frame it was
// handed to a file; and a loopback server on port 3000 (the development server's origin, which
// the frame server lets in in development mode) for the test pages, the built front end and
// GET /ndi-frame, that file.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { serve } from './serve.mjs';

export const web = resolve(import.meta.dirname, '../..');
export const repo = resolve(web, '..');
const build = process.env.SIVRA_BUILD_DIR ?? join(repo, 'build');
export const headless = join(build, 'bin/sivra-headless');
export const fakeRuntimeDir = join(build, 'tests/ndi/fake_ndi_runtime');
export const PAGE_PORT = 3000;

/** Why the native pieces are missing, or null when they are there. */
export function missingNativeBuild() {
  if (!existsSync(headless)) return `no ${headless}: build first (bash scripts/build.sh)`;
  if (!existsSync(join(fakeRuntimeDir, 'libndi.so.6'))) return `no stand-in NDI runtime in ${fakeRuntimeDir}`;
  return null;
}

export { buildTestPages as buildPages } from './builtPages.mjs';

export async function startFrameServer() {
  const dir = mkdtempSync(join(tmpdir(), 'sivra-ndi-e2e-'));
  const frameFile = join(dir, 'frame.bin');
  const child = spawn(headless, [], {
    cwd: dir,
    env: { ...process.env, SIVRA_DEV_SERVER: '1', NDI_RUNTIME_DIR_V6: fakeRuntimeDir, FAKE_NDI_FRAME_FILE: frameFile, XDG_DATA_HOME: join(dir, 'data') },
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const lines = [];
  const waiters = [];
  createInterface({ input: child.stdout }).on('line', (line) => {
    lines.push(line);
    for (const w of [...waiters]) w(line);
  });
  const answer = (id) =>
    new Promise((done, fail) => {
      const timer = setTimeout(() => fail(new Error(`no answer ${id}; output:\n${lines.join('\n')}`)), 10_000);
      const w = (line) => {
        if (!line.startsWith(`{"id":${id},`)) return;
        clearTimeout(timer);
        waiters.splice(waiters.indexOf(w), 1);
        done(JSON.parse(line));
      };
      waiters.push(w);
    });
  const pending = answer(1);
  child.stdin.write(JSON.stringify({ id: 1, cmd: 'start_ndi_server', args: {} }) + '\n');
  const started = await pending;
  if (!('ok' in started)) throw new Error(`start_ndi_server: ${JSON.stringify(started)}`);
  return {
    frameFile,
    lines,
    async close() {
      child.stdin.end();
      await new Promise((r) => (child.exitCode !== null ? r() : child.once('exit', r)));
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

/**
 * Serves /__harness/ from the test pages, / from the built front end, and /ndi-frame; with
 * `onReport`, a POST to /report?key=<name> hands the name and the body to it.
 */
export function servePages({ pages, dist, frameFile, onReport }) {
  const handle = (req, res, path, url) => {
    if (onReport && req.method === 'POST' && path === '/report') {
      const chunks = [];
      req.on('data', (c) => chunks.push(c));
      req.on('end', () => {
        res.writeHead(204).end();
        onReport(url.searchParams.get('key') ?? '', Buffer.concat(chunks).toString('utf8'));
      });
      return true;
    }
    if (path !== '/ndi-frame') return false;
    if (!existsSync(frameFile)) res.writeHead(404).end();
    else res.writeHead(200, { 'content-type': 'application/octet-stream', 'cache-control': 'no-store' }).end(readFileSync(frameFile));
    return true;
  };
  return serve({ '/__harness/': pages, '/': dist }, { port: PAGE_PORT, handle });
}
