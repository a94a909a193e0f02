// Library files whose names hold "#", "?", "%", spaces and letters beyond ASCII play in the
// built front end in Chromium: the page asks for each by an address the server reads back to
// the same name, and the decoder gets pictures from each, whether it was stepped to with the
// keys, chosen in the panel's Video menu or chosen for a track the deck bridge announced.
// Set E2E_SKIP_BUILD=1 to reuse the last build.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser } from './browser.mjs';
import { dist, frontEnd } from './builtPages.mjs';
import { serve } from './serve.mjs';
import { until } from './until.mjs';
import { makeOddNamesLibrary, ODD_NAMES_SHOWN } from './fixtures/oddNamesLibrary.mjs';

let server;
let browser;
let library;
let names;
before(async () => {
  frontEnd();
  library = mkdtempSync(join(tmpdir(), 'sivra-odd-names-'));
  names = makeOddNamesLibrary(library);
  server = await serve({ '/videos/': library, '/': dist });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
  if (library) rmSync(library, { recursive: true, force: true });
});

/** Counts the pictures every decoder of the page puts out. */
function countDecodedFrames() {
  window.__decodedFrames = 0;
  const Real = window.VideoDecoder;
  window.VideoDecoder = class extends Real {
    constructor(init) {
      super({
        ...init,
        output: (frame) => {
          window.__decodedFrames++;
          init.output(frame);
        },
      });
    }
  };
}

test('every odd-named library file is fetched by its own name and decodes', { timeout: 300_000 }, async () => {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  const fetched = [];
  page.on('response', (r) => {
    const path = new URL(r.url()).pathname;
    if (path.startsWith('/videos/') && !path.endsWith('/manifest.json')) {
      fetched.push({ name: decodeURIComponent(path.slice('/videos/'.length)), status: r.status(), search: new URL(r.url()).search });
    }
  });
  await page.addInitScript(countDecodedFrames);
  await page.goto(`${server.url}/index.html`);
  await page.locator('[data-params-loaded="true"]').waitFor({ timeout: 30_000 });
  // Videos wait while the start cover hides the scene.
  await page.getByRole('button', { name: 'Start My Visuals' }).click();
  await page.locator('[data-testid="cover"]').waitFor({ state: 'detached', timeout: 60_000 });

  const played = new Set();
  const waitForPictures = async (name) => {
    const before = await page.evaluate(() => window.__decodedFrames);
    await page.waitForFunction((n) => window.__decodedFrames > n + 5, before, { timeout: 120_000 }).catch(() => {
      throw new Error(`${name} shows no pictures`);
    });
    played.add(name);
  };
  await until(() => fetched.length > 0, 'the first library video to be fetched');
  await waitForPictures(fetched.at(-1).name);
  for (let step = 1; step < names.length; step++) {
    const count = fetched.length;
    await page.keyboard.press('ArrowDown');
    await until(() => fetched.length > count, `step ${step} to fetch its video`);
    await waitForPictures(fetched.at(-1).name);
  }
  assert.deepEqual([...played].sort(), [...names].sort());
  assert.deepEqual(
    fetched.filter((f) => f.status !== 200 || f.search !== ''),
    [],
    'every file is found under its own name, nothing of it read as a query',
  );
  assert.deepEqual(errors, []);
  await page.close();
});

test('each odd-named clip chosen in the panel or for an announced track plays and the menu shows it', { timeout: 300_000 }, async () => {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  // The deck bridge, reached in a browser through the page's own host.
  let bridge = null;
  await page.routeWebSocket(/\/ws\/cdj$/, (ws) => {
    bridge = ws;
  });
  await page.addInitScript(countDecodedFrames);
  await page.goto(`${server.url}/index.html`);
  await page.locator('[data-params-loaded="true"]').waitFor({ timeout: 30_000 });
  // Videos wait while the start cover hides the scene.
  await page.getByRole('button', { name: 'Start My Visuals' }).click();
  await page.locator('[data-testid="cover"]').waitFor({ state: 'detached', timeout: 60_000 });
  await page.waitForFunction((n) => document.querySelectorAll('select[aria-label="Video"] option').length > n, names.length, { timeout: 60_000 });
  await until(() => bridge, 'the page to connect to the deck bridge');

  const address = (name) => `/videos/${name.split('/').map(encodeURIComponent).join('/')}`;
  const videoUrl = () => page.evaluate(() => document.querySelector('[data-video-url]').dataset.videoUrl);
  const plays = async (name, how, choose) => {
    const url = address(name);
    await choose();
    await page.waitForFunction((u) => document.querySelector('[data-video-url]').dataset.videoUrl === u, url, { timeout: 60_000 })
      .catch(async () => { throw new Error(`${how}: ${name} was not chosen by its address (the page's video is ${await videoUrl()})`); });
    // The previous clip's decoder is gone once the address changed: pictures now are this clip's.
    const before = await page.evaluate(() => window.__decodedFrames);
    await page.waitForFunction((n) => window.__decodedFrames > n + 5, before, { timeout: 60_000 })
      .catch(() => { throw new Error(`${how}: ${name} shows no pictures`); });
    const s = await page.evaluate(() => {
      const menu = document.querySelector('select[aria-label="Video"]');
      return { paused: document.querySelector('[data-video-url]').dataset.videoPaused, value: menu.value, shown: menu.selectedOptions[0]?.textContent ?? '' };
    });
    assert.equal(s.paused, 'false', `${how}: ${name} is paused`);
    assert.deepEqual([s.value, s.shown], [url, ODD_NAMES_SHOWN[name]], `${how}: the menu shows "${s.shown}" for ${name}`);
  };
  // Chosen by what the menu shows, as a person chooses.
  const choose = (name) => () => page.locator('select[aria-label="Video"]').selectOption({ label: ODD_NAMES_SHOWN[name] });
  // An untagged file is announced under its file name, which the title match finds.
  const announce = (name) => () => bridge.send(JSON.stringify({
    type: 'newMasterTrack',
    payload: { title: name.slice(name.lastIndexOf('/') + 1), artist: '', bpm: 120, duration: 60, deck: 2 },
  }));

  // Each pass ends on the clip playing when it starts, so every choice changes the video.
  const first = await until(videoUrl, 'the first clip');
  const firstShown = await page.evaluate((u) => [...document.querySelectorAll('select[aria-label="Video"] option')].find((o) => o.value === u)?.textContent, first);
  const at = names.findIndex((n) => ODD_NAMES_SHOWN[n] === firstShown);
  const order = [...names.slice(at + 1), ...names.slice(0, at + 1)];
  for (const name of order) await plays(name, 'panel', choose(name));
  for (const name of order) {
    await plays(name, 'deck', announce(name));
    assert.equal(await page.evaluate(() => document.querySelector('[data-video-url]').dataset.videoSync), 'true');
  }
  assert.deepEqual(errors, []);
  await page.close();
});
