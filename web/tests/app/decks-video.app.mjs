// The video and the deck bridge inside the real application: the deck-bridge simulator plays
// a master deck, then its connection drops. The video must keep playing (unsynced), and a
// clip chosen in the panel's Video menu afterwards must play.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { launchApp } from './appDriver.mjs';
import { startSimulator } from '../../tooling/deckBridgeSimulator.mjs';

const master = {
  deck: 2, trackLoaded: true, trackPlaying: true, trackPaused: false, looping: false, title: 'Laser Grid', artist: 'Tavrilume',
  bpm: 126, isMaster: true, isOnAir: true, beatInMeasure: 1, duration: 240, trackTime: 10,
};
const root = `document.querySelector('[data-video-url]')`;
// Every released picture passes through close(): a count that grows means the clip is decoding and playing.
const COUNT_CLOSES = `(() => { if (!window.__closes) { window.__closes = { n: 0 }; const close = VideoFrame.prototype.close;
  VideoFrame.prototype.close = function () { window.__closes.n++; return close.call(this); }; } return true; })()`;

async function keepsPlaying(page, what) {
  const before = await page.evaluate('window.__closes.n');
  await page.waitFor(`window.__closes.n > ${before} + 10`, 30_000, what);
}

test('a lost deck-bridge connection leaves the video playing, and a clip chosen in the panel plays', { timeout: 180_000 }, async () => {
  // Kicks keep the wall awake: in silence it pauses its clip.
  const kicks = spawn('bash', ['-c', `sox -n -r 48000 -c 2 -t wav - synth 0.12 sine 150-45 fade 0 0.12 0.1 pad 0 0.38 repeat 600 | paplay -d ${process.env.SIVRA_TEST_SINK ?? 'sivra_test'}`], { stdio: 'ignore', detached: true });
  const sim = startSimulator({ port: 9999, steps: [{ at: 0, play: master, every: 250, until: 600_000 }] });
  await sim.ready;
  const app = await launchApp();
  try {
    const page = await app.page();
    await page.waitFor(`[...document.querySelectorAll('button')].some((b) => b.textContent.includes('Start My Visuals'))`);
    await page.evaluate(`[...document.querySelectorAll('button')].find((b) => b.textContent.includes('Start My Visuals')).click()`);
    await page.waitFor(`!document.querySelector('[data-testid="cover"]')`, 30_000, 'the start screen to go');
    await page.evaluate(COUNT_CLOSES);
    while (sim.server.clients.size === 0) await new Promise((r) => setTimeout(r, 100));

    sim.broadcast({ type: 'newMasterTrack', payload: { title: 'Laser Grid', artist: 'Tavrilume', bpm: 126, duration: 240, deck: 2 } });
    await page.waitFor(`${root}.dataset.videoUrl.endsWith('/party/Laser%20Grid.mp4') && ${root}.dataset.videoSync === 'true'`, 30_000, 'the track\'s clip, synced');
    await page.waitFor(`${root}.dataset.videoPaused === 'false'`, 10_000, 'the playing deck to play the clip');
    await keepsPlaying(page, 'the synced clip to play');

    // The bridge goes away: no reconnection is possible.
    for (const client of sim.server.clients) client.terminate();
    await sim.close();
    await page.waitFor(`${root}.dataset.videoSync === 'false'`, 10_000, 'the sync to turn off');
    assert.equal(await page.evaluate(`${root}.dataset.videoPaused`), 'false');
    await keepsPlaying(page, 'the clip to play on after the connection dropped');

    await page.evaluate(`(() => { const menu = document.querySelector('select[aria-label="Video"]');
      menu.value = [...menu.options].find((o) => o.textContent === 'Classic 4x3').value;
      menu.dispatchEvent(new Event('change', { bubbles: true })); })()`);
    await page.waitFor(`${root}.dataset.videoUrl.endsWith('/Classic%204x3.mp4')`, 10_000, 'the chosen clip');
    assert.equal(await page.evaluate(`${root}.dataset.videoPaused`), 'false');
    assert.equal(await page.evaluate(`document.querySelector('select[aria-label="Video"]').selectedOptions[0].textContent`), 'Classic 4x3');
    await keepsPlaying(page, 'the chosen clip to play');
    page.close();
  } finally {
    await app.close();
    process.kill(-kicks.pid);
  }
});
