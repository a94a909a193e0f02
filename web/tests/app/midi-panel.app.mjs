// The control panel and MIDI learn inside the real application: a private JACK server with a
// virtual controller, real pointer input on the panel, and a restart that must keep the mapping;
// with MIDI on, every symbol the panel shows (learn buttons included) must draw a glyph.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { launchApp } from './appDriver.mjs';
import { glyphVerdict, installGlyphProbe, shownSymbols } from './missingGlyphs.mjs';
import { centre, clickOn, openSection, settled, startVisuals } from './panelInput.mjs';

const repo = resolve(import.meta.dirname, '../../..');
const SENDER = process.env.SIVRA_MIDI_SEND ?? join(repo, 'build/bin/sivra-midi-send');
const shots = join(process.env.SIVRA_TEST_OUTPUT ?? join(repo, 'build/test-output'), 'midi-panel');
const jackName = `sivra-app-midi-${process.pid}`;
const env = { JACK_DEFAULT_SERVER: jackName, JACK_NO_AUDIO_RESERVATION: '1' };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let jackd;
let sender;
let dataDir;

async function startSender() {
  for (let attempt = 0; attempt < 150; attempt++) {
    const child = spawn(SENDER, ['sivra-test-controller'], { env: { ...process.env, ...env }, stdio: ['pipe', 'pipe', 'inherit'] });
    const lines = createInterface({ input: child.stdout });
    const first = await new Promise((done) => {
      lines.once('line', done);
      child.once('exit', () => done(null));
    });
    if (first === 'ready') return { child, lines };
    await sleep(200); // the JACK server is still starting
  }
  throw new Error('the virtual controller could not start');
}

function send(hex) {
  return new Promise((done) => {
    sender.lines.once('line', done);
    sender.child.stdin.write(`${hex}\n`);
  });
}

before(async () => {
  mkdirSync(shots, { recursive: true });
  dataDir = mkdtempSync(join(tmpdir(), 'sivra-app-midi-'));
  jackd = spawn('jackd', ['-n', jackName, '--no-realtime', '-t', '10000', '-d', 'dummy', '-r', '48000', '-p', '256'], {
    env: { ...process.env, ...env },
    stdio: 'ignore',
  });
  sender = await startSender();
});

after(() => {
  sender?.child.stdin.end();
  sender?.child.kill();
  jackd?.kill();
  if (dataDir) rmSync(dataDir, { recursive: true, force: true });
});

async function connectMidi(app, page) {
  await clickOn(app, page, '[data-section="MIDI"] > button');
  await page.waitFor(`document.querySelector('[data-section="MIDI"]').dataset.open === 'true'`);
  await settled(page, '[data-section="MIDI"]');
  await page.evaluate(`[...document.querySelectorAll('[data-section="MIDI"] button')].find((b) => /Connect MIDI|Reconnect MIDI/.test(b.textContent)).dataset.drv = 'connect'`);
  await clickOn(app, page, 'button[data-drv="connect"]');
  await page.waitFor(`document.querySelector('[data-midi-enabled]').dataset.midiEnabled === 'true'`, 60_000, 'MIDI to connect');
}

// Looked at while MIDI is on: the learn buttons (the MIDI Actions grid among them) show then.
async function everySymbolDraws(page) {
  await installGlyphProbe(page);
  // The probe itself, in the fonts of a panel button and of a learn button: "⛶" is in no font
  // here and must come out as the box; "●" (system fonts) and "📺" (served emoji font) are drawn.
  const fonts = await page.evaluate(`[...document.querySelectorAll('[data-section="Actions"] button')]
    .filter((b) => /HUD/.test(b.title || b.textContent)).map((b) => window.__glyphProbe.fontOf(b))`);
  assert.equal(fonts.length, 2, 'the HUD button and its learn button');
  for (const font of fonts) {
    assert.equal(await glyphVerdict(page, '⛶', font), 'box', `the probe does not see "⛶" missing in ${font}`);
    for (const drawn of ['●', '📺']) assert.equal(await glyphVerdict(page, drawn, font), 'glyph', `the probe does not see "${drawn}" drawn in ${font}`);
  }

  const symbols = await shownSymbols(page);
  writeFileSync(join(shots, 'symbols.json'), JSON.stringify(symbols, null, 2));
  assert.ok(symbols.some(({ where }) => where.includes('title "HUD/PiP"')), 'the MIDI Actions learn buttons were not looked at');
  const icons = await page.evaluate(`[...document.querySelectorAll('[data-testid="section-icon"]')].map((e) => e.textContent)`);
  assert.ok(icons.length >= 10, `only ${icons.length} section icons`);
  for (const icon of icons) assert.ok(symbols.some(({ text }) => text === icon), `the section icon ${icon} was not looked at`);
  const missing = symbols.filter(({ verdict }) => verdict !== 'glyph');
  assert.deepEqual(missing, [], `symbols drawn as the missing-glyph box or as nothing:\n${missing.map((m) => `${m.text} (${m.codePoints}) ${m.verdict} in ${m.font}: ${m.where}`).join('\n')}`);
}

const complexityText = `document.querySelector('[data-control="Complexity"] .font-mono').textContent`;

test('a learned controller moves its setting, and the mapping survives a restart', { timeout: 180_000 }, async (t) => {
  let app = await launchApp({ dataDir, env });
  try {
    let page = await app.page();
    await startVisuals(app, page);
    await connectMidi(app, page);
    await t.test('every symbol the panel shows draws a glyph, not the missing-glyph box', () => everySymbolDraws(page));
    await openSection(app, page, 'Physics');
    await clickOn(app, page, '[data-control="Complexity"] button[title="MIDI Learn"]');
    await page.waitFor(`document.querySelector('[data-testid="midi-learning"]')?.textContent.includes('complexity')`);

    await send('b0 15 7f');
    await page.waitFor(`${complexityText} === '5.00'`, 60_000, 'the learned control to set Complexity to 5');
    assert.equal(await page.evaluate(`!!document.querySelector('[data-testid="midi-learning"]')`), false);
    await send('b3 15 00'); // another channel, same control
    await page.waitFor(`${complexityText} === '0.10'`, 60_000, 'Complexity to follow the controller down');
    page.close();
    await app.close();

    app = await launchApp({ dataDir, env });
    page = await app.page();
    await startVisuals(app, page);
    await connectMidi(app, page);
    await openSection(app, page, 'Physics');
    await send('b0 15 40');
    await page.waitFor(`${complexityText} === '2.57'`, 60_000, 'the stored mapping to act after a restart');
    page.close();
  } finally {
    await app.close();
  }
});

test('the panel: a section opens and a slider follows the mouse, and "H" hides the interface', { timeout: 120_000 }, async () => {
  // Kicks keep the wall awake: in silence it pauses its clip and fades it out.
  const kicks = spawn('bash', ['-c', `sox -n -r 48000 -c 2 -t wav - synth 0.12 sine 150-45 fade 0 0.12 0.1 pad 0 0.38 repeat 240 | paplay -d ${process.env.SIVRA_TEST_SINK ?? 'sivra_test'}`], { stdio: 'ignore', detached: true });
  const app = await launchApp({ env });
  try {
    const page = await app.page();
    await startVisuals(app, page);
    await openSection(app, page, 'Video');
    await sleep(3000); // the cover fades and the wall settles
    app.screenshot(join(shots, 'panel-wall-wide.png'));
    // Measured just before the click: the panel's layout settles while the library loads.
    const { rect } = await centre(page, '[data-control="Video Width"] input[type="range"]');
    app.mouse('click', rect.x + 2, rect.y + rect.h / 2);
    await page.waitFor(`Number(document.querySelector('[data-control="Video Width"] .font-mono').textContent) <= 0.6`, 60_000, 'the slider to move to its start');
    await sleep(3000);
    // Kept for a person to look at: the live, sound-driven wall moves too much by itself for a
    // pixel comparison to tell the slider's effect apart reliably.
    app.screenshot(join(shots, 'panel-wall-narrow.png'));

    app.key('h');
    await page.waitFor(`getComputedStyle(document.querySelector('[data-testid="control-panel"]')).opacity === '0'`, 30_000, 'the panel to hide');
    await sleep(1000); // the web view's compositor catches up
    app.screenshot(join(shots, 'panel-hidden-by-h.png'));
    app.key('h');
    await page.waitFor(`getComputedStyle(document.querySelector('[data-testid="control-panel"]')).opacity === '1'`, 30_000, 'the panel to show again');
    page.close();
  } finally {
    await app.close();
    process.kill(-kicks.pid);
  }
});
