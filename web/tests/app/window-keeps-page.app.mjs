// The window keeps the application's page: a clip or an HTML file dropped on it (X drag and
// drop, as from a file manager), a navigation to a local file or a foreign page, and frames of
// other origins leave the page in place, and a foreign page never gets an answer from the core.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { launchApp } from './appDriver.mjs';

const repo = resolve(import.meta.dirname, '../../..');
const DROP = process.env.SIVRA_XDND_DROP ?? join(repo, 'build/bin/sivra-xdnd-drop');
const CLIP = join(repo, 'resources/_up_/video-library/party/Laser Grid.mp4');

let dir;
let server;
let beacons = [];
let app;
let page;

/** A page that, wherever it gets loaded, reports that and tries the core every way it can. */
function foreignPage(port) {
  return `<!doctype html><title>foreign</title><script>
  const beacon = (what) => fetch('http://127.0.0.1:${port}/beacon?what=' + what, { mode: 'no-cors' }).catch(() => {});
  beacon('loaded');
  const host = window.__SIVRA_HOST__;
  if (host) {
    beacon('host');
    for (const cmd of ['is_ndi_available', 'list_audio_devices', 'is_osc_bridge_running'])
      host.invoke(cmd).then(() => beacon('answered-' + cmd), () => beacon('refused-' + cmd));
  }
  // Without the host object: straight to the message handler, with an answer receiver of its own.
  window.__SIVRA_HOST_RECEIVER__ = { answer: (id, ok) => beacon('answered-raw-' + ok), event() {} };
  try {
    window.webkit.messageHandlers.sivra.postMessage(JSON.stringify({ id: 1, kind: 'invoke', cmd: 'is_ndi_available', args: {} }));
  } catch (e) {}
  </script>`;
}

before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'sivra-window-'));
  server = createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (url.pathname === '/beacon') beacons.push(url.searchParams.get('what'));
    res.writeHead(200, { 'Content-Type': 'text/html', 'Access-Control-Allow-Origin': '*' });
    res.end(url.pathname === '/foreign.html' ? foreignPage(server.address().port) : '');
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  writeFileSync(join(dir, 'Foreign Page.html'), foreignPage(server.address().port));

  app = await launchApp();
  page = await app.page('index.html', 120_000);
  await page.waitFor(`[...document.querySelectorAll('button')].some((b) => b.textContent.includes('Start My Visuals'))`, 60_000);
  // A mark a new document would not have, and a count of the frames the page draws.
  // Idempotent, and retried: the page can be too busy to answer while its scene first compiles.
  await page.waitFor(`window.__keep || (window.__keep = 'here', (function tick() {
    window.__frames = (window.__frames || 0) + 1; requestAnimationFrame(tick); })(), true)`, 120_000, 'the page to answer');
  // The beacons do reach the test server from inside the web view.
  await page.evaluate(`(fetch('http://127.0.0.1:${server.address().port}/beacon?what=control', { mode: 'no-cors' }), 0)`);
  await waitUntil(() => beacons.includes('control'), 'the control beacon');
});

after(async () => {
  await app?.close();
  server?.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

async function waitUntil(check, what, timeoutMs = 30_000) {
  const deadline = Date.now() + timeoutMs;
  while (!check()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

/** The page is the one the test marked, still at index.html, and has drawn `more` frames since. */
async function assertPageInPlace(more = 20) {
  const frames = await page.evaluate('window.__frames');
  const state = await page.waitFor(
    `window.__frames >= ${frames + more} && { keep: window.__keep, href: location.href, cover: !!document.querySelector('[data-testid="cover"]') }`,
    60_000,
    `${more} more frames of the application's page`,
  );
  assert.deepEqual(state, { keep: 'here', href: 'sivra://localhost/index.html', cover: true });
}

function foreignBeacons() {
  return beacons.filter((b) => b !== 'control');
}

for (const [what, file] of [
  ['a clip', () => CLIP],
  ['an HTML page', () => join(dir, 'Foreign Page.html')],
]) {
  test(`${what} dropped on the window leaves the application's page in place`, async () => {
    const ids = execFileSync('xdotool', ['search', '--sync', '--onlyvisible', '--pid', String(app.proc.pid), '--name', 'SIVRA'])
      .toString().trim().split('\n');
    const o = app.windowOrigin('SIVRA');
    const x = Math.round(o.x + o.width / 2);
    const y = Math.round(o.y + o.height / 2);
    const outcome = JSON.parse(execFileSync(DROP, [ids[ids.length - 1], String(x), String(y), file()]).toString());
    assert.equal(outcome.finished, true, `the drop was never finished: ${JSON.stringify(outcome)}`);
    await assertPageInPlace();
    assert.deepEqual(foreignBeacons(), [], `drop outcome ${JSON.stringify(outcome)}`);
  });
}

test('navigations and frames that would leave the application are refused, and the page stays', async () => {
  const port = server.address().port;
  const foreign = `http://127.0.0.1:${port}/foreign.html`;
  const data = 'data:text/html,<script>parent.postMessage(1, "*")</script>';
  // (A page's own move to a file: address is stopped by the web view before the shell is asked.)
  await page.evaluate(`(location.href = ${JSON.stringify(foreign)}, 0)`);
  await app.waitForLog(`[Shell] Window 'main' refused to leave the application for ${foreign}`, 30_000);
  for (const target of [foreign, data]) {
    await page.evaluate(`(() => { const f = document.createElement('iframe'); f.src = ${JSON.stringify(target)};
      document.body.appendChild(f); return 0; })()`);
    await app.waitForLog(`[Shell] Window 'main' refused to leave the application for ${target.startsWith('data:') ? 'data:text/html,' : target}`, 30_000);
  }
  await assertPageInPlace();
  assert.deepEqual(foreignBeacons(), []);
});

test('a frame of the application\'s own origin gets no host object; the page itself keeps it', async () => {
  const inFrame = await page.evaluateAsync(`new Promise((done) => {
    const f = document.createElement('iframe');
    f.onload = () => done({ host: f.contentWindow.__SIVRA_HOST__ !== undefined, href: f.contentWindow.location.href });
    f.src = 'tavrilume_logo.png';
    document.body.appendChild(f);
  })`, 30_000);
  assert.deepEqual(inFrame, { host: false, href: 'sivra://localhost/tavrilume_logo.png' });
  assert.equal(await page.evaluateAsync(`window.__SIVRA_HOST__.invoke('is_system_audio_available')`), true);
});
