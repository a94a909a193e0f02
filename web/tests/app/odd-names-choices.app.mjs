// Clips whose names hold "#", "?", "%", spaces and letters beyond ASCII, chosen in the real
// application in both ways a clip is chosen besides the keys: in the panel's Video menu, and
// for a new master track that the deck bridge announces (the deck-bridge simulator beside the
// application; an untagged file is announced under its file name, which the title match finds).
// Each time the page must ask for the clip by the library's address form (each segment
// percent-encoded, the one spelling that the menu, the stored settings and the player share),
// get the file, decode new pictures of it, play it, and the menu must show that clip.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { APP, launchApp } from './appDriver.mjs';
import { playKicks, startVisuals } from './panelInput.mjs';
import { startSimulator } from '../../tooling/deckBridgeSimulator.mjs';
import { makeOddNamesLibrary, ODD_NAMES_SHOWN as SHOWN } from '../e2e/fixtures/oddNamesLibrary.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const root = `document.querySelector('[data-video-url]')`;
const menu = `document.querySelector('select[aria-label="Video"]')`;
// Which addresses the page fetched and how each answered, and every decoded picture released
// (each one passes through close()): pictures counted after the clip's file arrived are its own,
// because the previous clip's player is destroyed before the new one fetches.
const PROBE = `(() => { if (window.__clips) return true;
  const clips = window.__clips = { pictures: 0, fetched: [] };
  const close = VideoFrame.prototype.close;
  VideoFrame.prototype.close = function () { clips.pictures++; return close.call(this); };
  const fetch = window.fetch;
  window.fetch = function (input, init) {
    const url = typeof input === 'string' ? input : input instanceof Request ? input.url : String(input);
    const answer = fetch.call(this, input, init);
    answer.then((r) => clips.fetched.push({ url, ok: r.ok, status: r.status }), (e) => clips.fetched.push({ url, error: String(e) }));
    return answer;
  };
  return true; })()`;

const addressOf = (videoRoot, name) => `${videoRoot}/${name.split('/').map(encodeURIComponent).join('/')}`;

/**
 * Runs one choice and says what went wrong with it ('' when the clip plays and the menu shows
 * it). Failures are collected rather than thrown, so that one run shows every clip and way.
 */
async function choiceFaults(page, videoRoot, name, how, choose) {
  const address = addressOf(videoRoot, name);
  const before = await page.evaluate(`({ url: ${root}.dataset.videoUrl, fetched: window.__clips.fetched.length })`);
  await choose();
  const url = await page.waitFor(`${root}.dataset.videoUrl !== ${JSON.stringify(before.url)} && ${root}.dataset.videoUrl`,
    60_000, `${how}: the video to change to ${name}`);
  const faults = [];
  const short = (u) => (u.startsWith(videoRoot) ? `…${u.slice(videoRoot.length)}` : u);
  if (url !== address) faults.push(`the page's video is ${short(url)}, not ${short(address)}`);
  const answer = await page.waitFor(`window.__clips.fetched.slice(${before.fetched}).find((f) => f.url === ${JSON.stringify(url)})`,
    60_000, `${how}: ${name} to be fetched`);
  if (!answer.ok) {
    faults.push(`fetching ${short(answer.url)} gave ${answer.error ?? answer.status}`);
  } else {
    const pictures = await page.evaluate('window.__clips.pictures');
    try {
      await page.waitFor(`window.__clips.pictures > ${pictures} + 10 && ${root}.dataset.videoUrl === ${JSON.stringify(url)}`,
        60_000, `${how}: new pictures of ${name}`);
    } catch {
      faults.push(`no new pictures (${await page.evaluate('window.__clips.pictures') - pictures} in 60 s)`);
    }
  }
  const state = await page.evaluate(`({ paused: ${root}.dataset.videoPaused, value: ${menu}.value,
    shown: ${menu}.selectedOptions[0] ? ${menu}.selectedOptions[0].textContent : '' })`);
  if (state.paused !== 'false') faults.push('the video is paused');
  if (state.value !== address || state.shown !== SHOWN[name]) faults.push(`the menu shows "${state.shown}" (${short(state.value)})`);
  return faults.length === 0 ? '' : `${how}: ${name}: ${faults.join('; ')}`;
}

test('each odd-named clip chosen in the panel and for an announced track plays, and the menu shows it', { timeout: 560_000 }, async () => {
  // An installed layout: <prefix>/bin/tavrilume-sivra reads its library from <prefix>/share.
  const prefix = mkdtempSync(join(tmpdir(), 'sivra-odd-choices-'));
  const library = join(prefix, 'share/tavrilume-sivra/_up_/video-library');
  const names = makeOddNamesLibrary(library);
  mkdirSync(join(prefix, 'bin'));
  const exe = join(prefix, 'bin/tavrilume-sivra');
  copyFileSync(APP, exe);

  const sim = startSimulator({ port: 9999 });
  await sim.ready;
  const stopKicks = playKicks(540); // in silence the wall pauses its clip
  let app;
  try {
    app = await launchApp({ exe });
    const page = await app.page();
    await startVisuals(app, page);
    await page.evaluate(PROBE);
    const menuShows = `[...${menu}.options].map((o) => o.textContent)`;
    await page.waitFor(`${JSON.stringify(Object.values(SHOWN))}.every((n) => ${menuShows}.includes(n))`, 60_000, 'the library in the menu');
    // The first clip plays when the library has loaded; the root is the part of any clip's
    // option value before its file name (a root clip, so no folder lies between).
    const first = await page.waitFor(`${root}.dataset.videoUrl`, 60_000, 'the first clip');
    const videoRoot = await page.evaluate(`(() => { const v = [...${menu}.options].find((o) => o.textContent === 'Hash #1').value;
      return v.slice(0, v.lastIndexOf('/')); })()`);
    for (let waited = 0; sim.server.clients.size === 0; waited += 100) {
      assert.ok(waited < 60_000, 'the application never connected to the deck bridge');
      await sleep(100);
    }

    // Each pass ends on the clip playing when it starts, so every choice changes the video.
    const firstShown = await page.evaluate(`[...${menu}.options].find((o) => o.value === ${JSON.stringify(first)})?.textContent`);
    const playing = names.findIndex((n) => SHOWN[n] === firstShown);
    const order = [...names.slice(playing + 1), ...names.slice(0, playing + 1)];
    const faults = [];
    for (const name of order) {
      faults.push(await choiceFaults(page, videoRoot, name, 'panel', () => page.evaluate(`(() => { const m = ${menu};
        m.value = [...m.options].find((o) => o.textContent === ${JSON.stringify(SHOWN[name])}).value;
        m.dispatchEvent(new Event('change', { bubbles: true })); return true; })()`)));
    }
    for (const name of order) {
      const title = name.slice(name.lastIndexOf('/') + 1);
      faults.push(await choiceFaults(page, videoRoot, name, 'deck', () =>
        sim.broadcast({ type: 'newMasterTrack', payload: { title, artist: '', bpm: 120, duration: 60, deck: 2 } })));
      if ((await page.evaluate(`${root}.dataset.videoSync`)) !== 'true') faults.push(`deck: ${name}: the video is not synced to the deck`);
    }
    assert.deepEqual(faults.filter(Boolean), []);
    page.close();
  } finally {
    await app?.close();
    for (const client of sim.server.clients) client.terminate();
    await sim.close();
    stopKicks();
    rmSync(prefix, { recursive: true, force: true });
  }
});
