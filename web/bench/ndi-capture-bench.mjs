// NDI output in headless Chromium with the default scene: worker time per frame (read-back and
// UYVY conversion), frames delivered to the NDI runtime per second and the output's added
// main-thread script time per rendered frame, at 1280x720 and 1920x1080, and per rendered frame
// where the frames go (read back, converted, sent, delivered). Uses the frame server of
// sivra-headless with the stand-in NDI runtime (build first); needs ports 9900 and 3000, so
// run it inside scripts/isolated-run.sh on a shared machine:
//   cd web && node bench/ndi-capture-bench.mjs [seconds] [WxH[:scene] ...]
// (by default 10 s each at 1280x720 and 1920x1080 with the default scene, and 1920x1080 with
// the test pattern).
//
// The browser is started on its own, with no DevTools client attached: a client that follows
// the page's network traffic (as Playwright does) has the browser copy every WebSocket frame
// to it as base64, which caps the socket at some 15 MB/s here, a tenth of what it carries
// otherwise. The page runs the scenarios itself and posts the results back.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { CHROMIUM, chromiumArgs } from '../tests/e2e/browser.mjs';
import { testPages } from '../tests/e2e/builtPages.mjs';
import { missingNativeBuild, servePages, startFrameServer } from '../tests/e2e/outputsServer.mjs';

const seconds = Number(process.argv[2] ?? 10);
const runs = process.argv.slice(3).map((arg) => {
  const [size, scene = 'default'] = arg.split(':');
  const [w, h] = size.split('x').map(Number);
  return [w, h, scene];
});

const missing = missingNativeBuild();
if (missing) {
  console.error(missing);
  process.exit(1);
}

let waiting = new Map();
function onReport(key, body) {
  const done = waiting.get(key);
  waiting.delete(key);
  done?.(body);
}
function report(key, ms) {
  return new Promise((done, fail) => {
    const timer = setTimeout(() => fail(new Error(`no ${key} report within ${ms / 1000} s`)), ms);
    waiting.set(key, (body) => {
      clearTimeout(timer);
      const parsed = JSON.parse(body);
      if ('error' in parsed) fail(new Error(`${key}: ${parsed.error}`));
      else done(parsed.ok);
    });
  });
}

async function inBrowser(url, { width, height }, keys) {
  const profile = mkdtempSync(join(tmpdir(), 'sivra-ndi-bench-profile-'));
  const reports = keys.map((key) => report(key, seconds * 1000 + 240_000));
  // A process group of its own, so that its helper processes end with it.
  const browser = spawn(CHROMIUM, [...chromiumArgs(), `--user-data-dir=${profile}`, `--window-size=${width},${height}`, url], {
    stdio: 'ignore',
    detached: true,
  });
  const exited = new Promise((r) => browser.once('exit', r));
  try {
    return await Promise.all(reports);
  } finally {
    waiting = new Map();
    try {
      process.kill(-browser.pid, 'SIGTERM');
    } catch {
      // already gone
    }
    await exited;
    try {
      // A helper process may still be writing its last files.
      rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    } catch (e) {
      console.error(`left ${profile}: ${e.message}`);
    }
  }
}

// Test pages built beforehand may be given in SIVRA_TEST_PAGES (to compare two builds).
const pages = testPages();
const frameServer = await startFrameServer();
const server = await servePages({ pages: pages.dir, dist: pages.dir, frameFile: frameServer.frameFile, onReport });
try {
  // The default scene at both sizes; then the cheap test pattern at 1080p, where the worker's
  // own time is not crowded out by rendering.
  const defaults = [[1280, 720, 'default'], [1920, 1080, 'default'], [1920, 1080, 'pattern']];
  for (const [w, h, scene] of runs.length > 0 ? runs : defaults) {
    const keys = h === 1080 && scene === 'default' ? ['bench', 'convert'] : ['bench'];
    const query = `w=${w}&h=${h}&scene=${scene}&seconds=${seconds}&auto=${keys.join(',')}&report=/report`;
    const [result, convert] = await inBrowser(`${server.url}/__harness/tests/e2e/harness/outputs.html?${query}`, { width: w, height: h }, keys);
    console.log(JSON.stringify({ ...result, scene }));
    if (convert) console.log(JSON.stringify(convert));
  }
} finally {
  await server.close();
  await frameServer.close();
  pages.dispose();
}
