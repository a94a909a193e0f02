import { test } from 'node:test';
import assert from 'node:assert/strict';
import { frames, openApp, openStage, sampleRegion, stageSuite } from './visuals-harness.mjs';
import { masterDeck } from './deckSimulator.mjs';
import { repeatUntil, until as waitUntil } from './until.mjs';

const { server, browser, decks } = stageSuite({ decks: true });

const track = (title, deck = 2) => ({ type: 'newMasterTrack', payload: { title, artist: 'Tavrilume', bpm: 126, duration: 240, deck } });
const VIDEO_ONLY = '?cymaticVisibility=0&videoVisibility=1&energyZoom=false&cameraRotateAroundVideo=false&videoEdgeSoftness=0';
const CENTRE = { x0: 0.3, y0: 0.3, x1: 0.7, y1: 0.7 };

async function until(page, fn, arg, what) {
  try {
    await page.waitForFunction(fn, arg, { timeout: 30_000, polling: 50 });
  } catch {
    throw new Error(`timed out waiting for ${what}`);
  }
}

/** The display name of the video the page's database holds as chosen for a song, if any. */
const savedSongVideo = (page) =>
  page.evaluate(
    () =>
      new Promise((done) => {
        const open = indexedDB.open('tavrilume');
        open.onerror = () => done(null);
        open.onsuccess = () => {
          const db = open.result;
          const stores = ['songVideoMappings', 'videos'];
          if (!stores.every((n) => db.objectStoreNames.contains(n))) return done(db.close() ?? null);
          const tx = db.transaction(stores);
          const mappings = tx.objectStore('songVideoMappings').getAll();
          const videos = tx.objectStore('videos').getAll();
          tx.oncomplete = () => {
            const chosen = mappings.result.find((m) => m.isDefault);
            done(videos.result.find((v) => v.id === chosen?.videoId)?.displayName ?? null);
            db.close();
          };
        };
      }),
  );

test('a new master track named like a library clip switches the application to that clip, synced', { timeout: 300_000 }, async () => {
  const before = decks.connections();
  const { page, errors } = await openApp(browser.context, server.url);
  await decks.waitForConnections(before + 1);
  await until(page, () => document.querySelector('[data-video-url]')?.getAttribute('data-video-url')?.endsWith('tavrilume-girl.mp4'), null, 'the initial clip');
  // The initial clip plays free; the track's clip follows the deck.
  assert.equal(await page.evaluate(() => document.querySelector('[data-video-sync]').getAttribute('data-video-sync')), 'false');
  decks.broadcast(track('Laser Grid (Extended Mix)'));
  await until(page, () => document.querySelector('[data-video-url]').getAttribute('data-video-url').endsWith('/party/Laser%20Grid.mp4'), null, 'the Laser Grid clip');
  assert.equal(await page.evaluate(() => document.querySelector('[data-video-sync]').getAttribute('data-video-sync')), 'true');
  assert.match(await page.evaluate(() => document.body.textContent), /Video: Laser Grid/);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a video chosen while a track is known is that song\'s video after a reload', { timeout: 300_000 }, async () => {
  let seen = decks.connections();
  const { page, errors } = await openStage(browser.context, server.url, { stage: 'control-stage.html' });
  await decks.waitForConnections(++seen);
  decks.broadcast(track('Zzyzx Road'));
  await until(page, () => window.__stage.notices.some((n) => n.endsWith('(random)')), null, 'the random choice');
  await page.getByLabel('Video').selectOption({ label: 'Classic 4x3' });
  await until(page, () => window.__stage.videoUrl?.endsWith('/Classic%204x3.mp4') && window.__stage.params.videoSyncEnabled === false, null, 'the chosen clip');
  await waitUntil(async () => (await savedSongVideo(page)) === 'Classic 4x3', 'the choice to be written to the page\'s database');

  await page.reload();
  await page.waitForFunction(() => window.__stage?.libraryLoading === false, null, { timeout: 30_000, polling: 100 });
  await decks.waitForConnections(++seen);
  decks.broadcast(track('Zzyzx Road'));
  await until(page, () => window.__stage.notices.includes('Video: Classic 4x3 (saved)'), null, 'the saved choice');
  assert.match(await page.evaluate(() => window.__stage.videoUrl), /\/Classic%204x3\.mp4$/);
  assert.equal(await page.evaluate(() => window.__stage.params.videoSyncEnabled), true);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a deck stop and play pauses and resumes the video, which stays visible', { timeout: 300_000 }, async () => {
  let seen = decks.connections();
  const { page, errors } = await openStage(browser.context, server.url, { stage: 'control-stage.html', query: VIDEO_ONLY });
  await decks.waitForConnections(++seen);
  await repeatUntil(
    () => frames(page, 6).then(() => page.evaluate(() => window.__decodedChunks.length)),
    (decoded) => decoded > 0,
  );
  await frames(page, 30);
  const before = await sampleRegion(page, CENTRE);
  assert.ok(before.litFraction > 0.5, `the video is not showing to begin with: ${before.litFraction}`);
  const scale = await page.evaluate(() => window.__stage.params.videoScale);

  const steps = [
    [masterDeck(2), false],
    [masterDeck(2, { trackPlaying: false, trackPaused: true }), true],
    [masterDeck(2), false],
  ];
  for (const [status, paused] of steps) {
    decks.broadcast(status);
    await until(page, (p) => window.__stage.params.videoPaused === p, paused, `videoPaused ${paused}`);
    await frames(page, 60);
    // A paused video is hidden by design; once playing again it must show.
    if (paused) continue;
    const now = await sampleRegion(page, CENTRE);
    assert.ok(now.litFraction > 0.5, `the video is not showing after the deck played: ${now.litFraction}`);
  }
  assert.equal(await page.evaluate(() => window.__stage.params.videoScale), scale);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a long port-blocking warning stays within three lines and leaves the panel\'s collapse tab clickable', { timeout: 300_000 }, async () => {
  const before = decks.connections();
  const { page, errors } = await openApp(browser.context, server.url, { size: { width: 1280, height: 720 } });
  await decks.waitForConnections(before + 1);
  const warning = 'rekordbox is holding UDP port 50001, which the deck bridge needs to hear the players: quit rekordbox or turn off its link export, then restart the bridge. '.repeat(30);
  decks.broadcast({ type: 'rekordboxBlocking', payload: { message: warning } });
  await page.getByTestId('rekordbox-banner').waitFor();

  const text = await page.getByTestId('rekordbox-banner').evaluate((banner) => {
    const lines = banner.firstElementChild;
    return { height: lines.getBoundingClientRect().height, lineHeight: parseFloat(getComputedStyle(lines).lineHeight), full: lines.scrollHeight };
  });
  assert.ok(text.full > 3 * text.lineHeight, `the warning is not longer than three lines: ${JSON.stringify(text)}`);
  assert.ok(text.height <= 3 * text.lineHeight + 0.5, `the warning takes more than three lines: ${JSON.stringify(text)}`);

  const tab = page.locator('button[title="Hide Panel"]');
  const box = await tab.boundingBox();
  const centre = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  const onTop = await tab.evaluate((el, { x, y }) => {
    const hit = document.elementFromPoint(x, y);
    return el.contains(hit) ? null : (hit?.outerHTML.slice(0, 120) ?? 'nothing');
  }, centre);
  assert.equal(onTop, null, 'something covers the collapse tab\'s centre');
  await page.mouse.click(centre.x, centre.y);
  await until(page, () => document.querySelector('[data-collapsed]')?.getAttribute('data-collapsed') === 'true', null, 'the panel to collapse');
  assert.deepEqual(errors, []);
  await page.close();
});
