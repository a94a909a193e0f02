// Browser tests of the built front end (dist/) in headless Chromium: the start flow, keys and
// notices, stored settings, the native command sequence against a fake host, and the audio
// engine fed from host payloads and from a click track as microphone.
// Set E2E_SKIP_BUILD=1 to reuse the last build.
import { after, before, test as nodeTest } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser } from './browser.mjs';
import { dist, frontEnd, testPages } from './builtPages.mjs';
import { installFakeHost, NATIVE_ANSWERS } from './fakeHost.mjs';
import { serve } from './serve.mjs';
import { until } from './until.mjs';

/** A 120 BPM click track: a short low thump on every beat, 8 s, 48 kHz mono. */
function makeClickTrack(dir) {
  const file = join(dir, 'click-track.wav');
  execFileSync('sox', [
    '-n', '-r', '48000', '-c', '1', '-b', '16', file,
    'synth', '0.06', 'sine', '90:50', 'fade', '0', '0.06', '0.05', 'gain', '-3',
    'pad', '0', '0.44', 'repeat', '15',
  ]);
  return file;
}

let server;
let browser;
let pages;
let tmp;
before(async () => {
  frontEnd();
  pages = testPages();
  tmp = mkdtempSync(join(tmpdir(), 'sivra-e2e-'));
  server = await serve({ '/__harness/': pages.dir, '/': dist });
  browser = await launchBrowser({ fakeAudioFile: makeClickTrack(tmp) });
});
after(async () => {
  await browser?.close();
  await server?.close();
  pages?.dispose();
  if (tmp) rmSync(tmp, { recursive: true, force: true });
});

/**
 * Each case gets a fresh page of the shared browser; uncaught page errors fail it. A case that
 * sets the page's clock (`ownClock`) gets a browser of its own: the clock is the whole
 * browser's, and the other cases need the real one.
 */
function test(name, body, { ownClock = false } = {}) {
  nodeTest(name, { timeout: 300_000 }, async () => {
    const own = ownClock ? await launchBrowser() : null;
    const page = await (own ?? browser).context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    try {
      await body({ page, base: server.url });
      assert.deepEqual(errors, [], 'uncaught page errors');
    } finally {
      await page.close();
      await own?.close();
    }
  });
}

/**
 * Stops the page's clock a moment ahead of where it stands. The clock runs with real time until
 * then, so on a busy machine the moment may have passed before the request arrives: a later one
 * is asked for until the pause takes.
 */
async function pauseClock(page) {
  for (;;) {
    const now = await page.evaluate(() => Date.now());
    try {
      await page.clock.pauseAt(now + 1000);
      return;
    } catch (e) {
      if (!String(e).includes('to the past')) throw e;
    }
  }
}

const startButton = (page) => page.getByRole('button', { name: 'Start My Visuals' });
const cover = (page) => page.locator('[data-testid="cover"]');
const appRoot = (page) => page.locator('#root > div').first();
const toast = (page) => page.getByRole('status');
/**
 * Keeps the text of every notice the page shows. A notice stands for 2 s of the page's clock: on
 * a busy machine it can come and go while the test still waits on something before it.
 */
function recordNotices() {
  window.__notices = [];
  new MutationObserver(() => {
    for (const el of document.querySelectorAll('[role="status"]')) {
      if (!window.__notices.includes(el.textContent)) window.__notices.push(el.textContent);
    }
  }).observe(document, { subtree: true, childList: true, characterData: true });
}
const noticeShown = (page, text) =>
  page.waitForFunction((t) => window.__notices.some((n) => n.includes(t)), text, { timeout: 120_000 });
// Keys pressed before the stored settings arrive would be overwritten by them.
const settingsLoaded = (page) => page.locator('[data-params-loaded="true"]').waitFor({ timeout: 30_000 });

test('start screen, then "Start My Visuals" takes the cover away', async ({ page, base }) => {
  await page.goto(`${base}/index.html`);
  await startButton(page).waitFor();
  assert.equal(await cover(page).count(), 1);
  assert.equal(await page.locator('#js-status').isVisible(), false);
  const logoWidth = await page.locator('img[alt="Tavrilume"]').first().evaluate(async (img) => {
    await img.decode();
    return img.naturalWidth;
  });
  assert.equal(logoWidth, 375);
  const heroPlays = await page.locator('video').first().evaluate(
    (v) => new Promise((done) => (v.readyState >= 2 ? done(true) : v.addEventListener('loadeddata', () => done(true)))),
  );
  assert.equal(heroPlays, true);
  await startButton(page).click();
  await cover(page).waitFor({ state: 'detached', timeout: 30_000 });
  assert.equal(await startButton(page).count(), 0);
  assert.equal(await page.locator('a.logo-hover').count(), 1);
  assert.equal(await page.evaluate(() => localStorage.length >= 0), true);
});

test('arrow keys step the themes and show the notice for 2 s', async ({ page, base }) => {
  // The page's clock is the test's: the notice's time is counted exactly, however busy the
  // machine.
  await page.clock.install();
  await page.goto(`${base}/index.html`);
  await settingsLoaded(page);
  await pauseClock(page);
  await page.keyboard.press('ArrowRight');
  await toast(page).filter({ hasText: 'Theme: 🔮 Sphere' }).waitFor({ timeout: 30_000 });
  assert.equal(await appRoot(page).getAttribute('data-theme'), 'sphere');
  await page.clock.runFor(1999);
  assert.equal(await toast(page).isVisible(), true, 'notice still shown just before 2 s');
  await page.clock.runFor(1);
  await toast(page).waitFor({ state: 'detached', timeout: 30_000 });

  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('ArrowLeft');
  await toast(page).filter({ hasText: 'Theme: 📹 Cameras' }).waitFor({ timeout: 30_000 });
  assert.equal(await appRoot(page).getAttribute('data-theme'), 'all-camera');
}, { ownClock: true });

/** The theme in the page's database, as the next start reads it. */
const storedTheme = (page) =>
  page.evaluate(
    () =>
      new Promise((done, fail) => {
        const open = indexedDB.open('tavrilume');
        open.onerror = () => fail(open.error);
        open.onsuccess = () => {
          if (!open.result.objectStoreNames.contains('appSettings')) {
            open.result.close();
            return done(undefined);
          }
          const get = open.result.transaction('appSettings').objectStore('appSettings').get('app');
          get.onsuccess = () => {
            done(get.result?.visualizerParams?.currentTheme);
            open.result.close();
          };
        };
      }),
  );

test('a setting survives a reload', async ({ page, base }) => {
  await page.goto(`${base}/index.html`);
  await settingsLoaded(page);
  await page.keyboard.press('4');
  assert.equal(await appRoot(page).getAttribute('data-theme'), 'tunnel');
  // Once the delayed save has written it.
  await until(async () => (await storedTheme(page)) === 'tunnel', 'the theme to be saved');
  await page.reload();
  await startButton(page).waitFor();
  await page.waitForFunction(() => document.querySelector('#root > div')?.getAttribute('data-theme') === 'tunnel', null, {
    timeout: 30_000,
  });
  assert.equal(await storedTheme(page), 'tunnel');
});

test('a setting changed just before the page goes away is kept', async ({ page, base }) => {
  await page.goto(`${base}/index.html`);
  await settingsLoaded(page);
  await page.keyboard.press('4');
  await page.waitForFunction(() => document.querySelector('#root > div')?.getAttribute('data-theme') === 'tunnel');
  await page.reload(); // well inside the 500 ms save delay
  await settingsLoaded(page);
  assert.equal(await appRoot(page).getAttribute('data-theme'), 'tunnel');
});

test('inside the application the start button runs the native command sequence', async ({ page, base }) => {
  await page.addInitScript(installFakeHost, NATIVE_ANSWERS);
  await page.goto(`${base}/index.html`);
  await startButton(page).waitFor();
  await page.waitForFunction(() => window.__hostCalls.some((c) => c.name === 'app:version'));
  await page.evaluate(() => (window.__hostCalls.length = 0));
  await startButton(page).click();
  await cover(page).waitFor({ state: 'detached', timeout: 30_000 });
  // The audio engine's provider sends its beat sensitivity when it mounts, which may fall on
  // either side of the click; it is not part of the start flow's order.
  const calls = await page.evaluate(() =>
    window.__hostCalls.filter((c) => c.name !== 'set_beat_sensitivity').map((c) => `${c.kind}:${c.name}`),
  );
  assert.deepEqual(calls, [
    'listen:audio-levels',
    'invoke:request_screen_recording_permission',
    'invoke:stop_audio_capture',
    'invoke:start_system_audio_capture',
    'invoke:list_audio_devices',
  ]);
  // fullscreen and window operations go through the host, not the page's Fullscreen API
  await page.evaluate(() => window.__hostDeliver('host://resize', { width: 1280, height: 720 }));
  await page.waitForFunction(() => window.__hostCalls.some((c) => c.name === 'window:is_fullscreen'));
});

test('a remembered input the host no longer lists is forgotten and the start goes on with system audio', async ({ page, base }) => {
  const dialogs = [];
  page.on('dialog', (d) => {
    dialogs.push(d.message());
    void d.dismiss();
  });
  await page.addInitScript(() => {
    if (!sessionStorage.getItem('seeded')) localStorage.setItem('sivra-last-audio-device', 'USB Interface');
    sessionStorage.setItem('seeded', '1');
  });
  await page.addInitScript(installFakeHost, NATIVE_ANSWERS);
  await page.addInitScript(recordNotices);
  await page.goto(`${base}/index.html`);
  await startButton(page).click();
  await cover(page).waitFor({ state: 'detached', timeout: 30_000 });
  await noticeShown(page, "Audio device 'USB Interface' not found: using System Audio");
  const calls = await page.evaluate(() => window.__hostCalls.filter((c) => c.kind === 'invoke').map((c) => c.name));
  assert.ok(calls.includes('start_system_audio_capture'), calls.join());
  assert.ok(!calls.includes('start_audio_capture'), 'the missing device was still asked for');
  assert.equal(await page.evaluate(() => localStorage.getItem('sivra-last-audio-device')), null);
  assert.deepEqual(dialogs, []);

  // The next run starts as a first run, without the notice: it would be up before the
  // system audio starts and the device list is read again.
  await page.reload();
  await startButton(page).click();
  await cover(page).waitFor({ state: 'detached', timeout: 30_000 });
  await page.waitForFunction(() => {
    const names = window.__hostCalls.map((c) => c.name);
    return names.lastIndexOf('list_audio_devices') > names.indexOf('start_system_audio_capture') && names.includes('start_system_audio_capture');
  }, null, { timeout: 30_000 });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
  assert.equal(await toast(page).count(), 0);
  assert.deepEqual(dialogs, []);
});

test('audio-levels from the host drive the audio engine', async ({ page, base }) => {
  // The page's clock is the test's: one payload per 16 ms frame, as the core sends them,
  // however slowly a busy machine draws.
  await page.clock.install();
  await page.addInitScript(installFakeHost, NATIVE_ANSWERS);
  await page.goto(`${base}/__harness/tests/e2e/harness/engine.html`);
  await page.getByRole('button', { name: 'start' }).click();
  await page.waitForFunction(() => window.__audioStarted === true, null, { timeout: 30_000 });
  const sensitivitySent = await page.evaluate(() =>
    window.__hostCalls.filter((c) => c.name === 'set_beat_sensitivity').map((c) => c.args),
  );
  assert.deepEqual(sensitivitySent.at(-1), { sensitivity: 4.5 });

  await pauseClock(page);
  // 4 s of 120 BPM payloads, then silence; the engine's state is read after every frame.
  const FRAME_MS = 16;
  /** Delivers one payload, lets one frame run, and gives the engine's state after it. */
  const frame = async (payload) => {
    await page.evaluate((p) => window.__hostDeliver('audio-levels', p), payload);
    await page.clock.runFor(FRAME_MS);
    return page.evaluate(() => JSON.parse(JSON.stringify(window.__engineState())));
  };
  const beatAt = (t) => {
    const sinceBeat = t % 500;
    const bass = 15 + 75 * Math.exp(-sinceBeat / 60);
    return {
      bass, mid: 30, high: 20, energy: 0.5 * bass + 13.5,
      kick: sinceBeat < 20, kick_intensity: sinceBeat < 20 ? 0.8 : 0, click: false, click_intensity: 0,
      beat_tick: sinceBeat < 20, beat_time_ms: t, bpm: 120, next_beat_time_ms: t + 500, beat_phase: sinceBeat / 500, now_ms: t,
    };
  };
  let hits = 0;
  let peakRawBass = 0;
  let during;
  for (let t = 0; t < 4000; t += FRAME_MS) {
    during = await frame(beatAt(t));
    peakRawBass = Math.max(peakRawBass, during.raw.bass);
    if (during.beat.kickHit) hits++;
  }
  let after;
  for (let i = 0; i < 90; i++) after = await frame({ bass: 0, mid: 0, high: 0, energy: 0, kick_intensity: 0, click_intensity: 0 });
  const result = { hits, peakRawBass, during, after };
  assert.equal(result.during.isActive, true);
  assert.ok(result.peakRawBass > 0.4, `raw bass peaked at ${result.peakRawBass}`);
  assert.ok(result.during.visual.bass > 0.1, `visual bass ${result.during.visual.bass}`);
  assert.ok(result.hits >= 5 && result.hits <= 9, `${result.hits} kicks in 4 s of 120 BPM`);
  assert.ok(result.during.beat.estimatedBPM > 100 && result.during.beat.estimatedBPM < 140, `tempo ${result.during.beat.estimatedBPM}`);
  assert.equal(result.after.raw.bass, 0);
  assert.equal(result.after.beat.kickThreshold, 0);
}, { ownClock: true });

test('in a browser the microphone (a click track) drives the audio engine', async ({ page, base }) => {
  await page.goto(`${base}/__harness/tests/e2e/harness/engine.html`);
  await page.getByRole('button', { name: 'start' }).click();
  await page.waitForFunction(() => window.__audioStarted === true, null, { timeout: 30_000 });
  const seen = await page.evaluate(async () => {
    let hits = 0;
    let peakKickEnvelope = 0;
    let wasActive = false;
    const t0 = performance.now();
    while (performance.now() - t0 < 4000) {
      await new Promise((r) => requestAnimationFrame(r));
      const s = window.__engineState();
      wasActive ||= s.isActive;
      peakKickEnvelope = Math.max(peakKickEnvelope, s.beat.spectralFlux);
      if (s.beat.kickHit) hits++;
    }
    return { hits, peakKickEnvelope, wasActive };
  });
  assert.equal(seen.wasActive, true);
  assert.ok(seen.peakKickEnvelope > 0, 'the kick band heard the thumps');
  assert.ok(seen.hits >= 2, `${seen.hits} kicks heard in 4 s of a 120 BPM click track`);
});

test('the watchdog reports an interface that never mounts', async ({ page, base }) => {
  await page.route(/\/assets\/index-.*\.js$/, (route) => route.abort());
  await page.goto(`${base}/index.html`);
  const banner = page.locator('#js-status');
  assert.equal(await banner.isVisible(), false);
  await banner.waitFor({ state: 'visible', timeout: 30_000 });
  assert.match(await banner.textContent(), /failed to load.*console/i);
});

// The CSS minifier folds a 3D identity translate into a 2D one, which drops the layer hint; the
// shipped files are what the web view reads.
nodeTest('the built page and style sheet keep their 3D compositing hints', () => {
  const sheets = readdirSync(join(dist, 'assets')).filter((f) => f.endsWith('.css'));
  const shipped = { 'index.html': readFileSync(join(dist, 'index.html'), 'utf8') };
  for (const f of sheets) shipped[f] = readFileSync(join(dist, 'assets', f), 'utf8');
  const hints = (text) => (text.match(/transform:\s*translateZ\(0\)/g) ?? []).length;
  assert.equal(hints(shipped['index.html']), 2, 'body and canvas in the entry page');
  assert.ok(sheets.some((f) => hints(shipped[f]) >= 1), 'video and canvas in the style sheet');
  for (const [name, text] of Object.entries(shipped)) {
    assert.doesNotMatch(text, /transform:\s*translate\(0(px)?\s*(,\s*0(px)?)?\)/, `${name} holds a flattened hint`);
  }
});
