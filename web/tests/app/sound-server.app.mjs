// The application and a sound server that is not there, or goes away during the show. The test
// runs a PulseAudio server of its own on a private socket (the application is pointed at it),
// so it can start it late, kill it and start it again whatever other servers run.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, openSync, closeSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchApp, pointerTo } from './appDriver.mjs';

const NO_SERVER = 'No PulseAudio server is running: start it and press Start again';
const LOST = 'Audio capture lost: reconnecting...';
const BACK = 'Audio capture is back';

let dir;
let socket;
let pulse = null;
let silence = null;
let app;
let page;

function pulseEnv() {
  return { ...process.env, PULSE_SERVER: `unix:${socket}`, HOME: join(dir, 'home'), PULSE_RUNTIME_PATH: join(dir, 'runtime') };
}

async function waitUntil(check, what, timeoutMs = 30_000) {
  const deadline = Date.now() + timeoutMs;
  while (!(await check())) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

/** Starts the test's own server with one null sink, and a silent stream into it. */
async function startPulse() {
  pulse = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--disallow-exit', '--use-pid-file=no',
    `--log-target=file:${join(dir, 'pulse.log')}`,
    '-L', `module-native-protocol-unix socket=${socket} auth-anonymous=1`,
    '-L', 'module-null-sink sink_name=sivra_test sink_properties=device.description=SivraTest rate=48000 channels=2'],
  { env: pulseEnv(), stdio: 'ignore' });
  const started = pulse;
  await waitUntil(() => {
    if (started.exitCode !== null) throw new Error('the test PulseAudio server exited');
    try {
      execFileSync('pactl', ['info'], { env: pulseEnv(), stdio: 'ignore' });
      return true;
    } catch {
      return false;
    }
  }, 'the test PulseAudio server');
  // An idle null sink delivers its monitor in bursts; a silent stream keeps it running.
  const zero = openSync('/dev/zero', 'r');
  silence = spawn('pacat', ['-p', '-d', 'sivra_test', '--raw', '--rate=48000', '--channels=2', '--format=s16le',
    '--latency-msec=10'], { env: pulseEnv(), stdio: [zero, 'ignore', 'ignore'] });
  closeSync(zero);
}

async function killPulse() {
  for (const child of [silence, pulse]) {
    if (!child || child.exitCode !== null || child.signalCode !== null) continue;
    const gone = new Promise((done) => child.once('exit', done));
    child.kill('SIGKILL');
    await gone;
  }
  silence = null;
  pulse = null;
}

/** Clicks the centre of the element that `find` (page script) returns, with real X input. */
async function click(find, what) {
  const rect = await page.waitFor(`(() => { const e = ${find}; if (!e) return null; const r = e.getBoundingClientRect();
    return r.width > 0 ? { x: r.x + r.width / 2, y: r.y + r.height / 2 } : null; })()`, 30_000, what);
  const o = app.windowOrigin('SIVRA');
  execFileSync('xdotool', [...pointerTo(Math.round(o.x + rect.x), Math.round(o.y + rect.y)), 'click', '1']);
}

const START = `[...document.querySelectorAll('button')].find((b) => b.textContent.includes('Start My Visuals'))`;
const DIALOG = `document.querySelector('[data-testid="alert-dialog"]')`;

before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'sivra-sound-server-'));
  mkdirSync(join(dir, 'home'));
  mkdirSync(join(dir, 'runtime'), { mode: 0o700 });
  socket = join(dir, 'native');
  app = await launchApp({ env: { PULSE_SERVER: `unix:${socket}` } });
  page = await app.page('index.html', 120_000);
  await page.waitFor(`!!${START}`, 60_000, 'the start button');
  // Idempotent, and retried: the page can be too busy to answer while its scene first compiles.
  await page.waitFor(`window.__frames !== undefined || (() => {
    window.__frames = 0;
    (function tick() { window.__frames += 1; requestAnimationFrame(tick); })();
    window.__levels = 0;
    window.__SIVRA_HOST__.listen('audio-levels', () => { window.__levels += 1; });
    // Every notice the page shows, in order (each stays up only two seconds).
    window.__notices = [];
    new MutationObserver(() => {
      const shown = document.querySelector('[role="status"]')?.textContent;
      if (shown && shown !== window.__notices[window.__notices.length - 1]) window.__notices.push(shown);
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
    return true;
  })()`, 120_000, 'the page to answer');
});

after(async () => {
  await app?.close();
  await killPulse();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

async function framesAdvance(count, what) {
  const from = await page.evaluate('window.__frames');
  await page.waitFor(`window.__frames >= ${from + count}`, 60_000, what);
}

test('with no sound server the start says so in the page, which keeps drawing; a later press starts', async () => {
  // The first frames of a software-rendered page take long; the message is timed from a press
  // on a page that draws steadily.
  await framesAdvance(60, 'the start screen to draw');
  await click(START, 'the start button');
  // A generous bound on the message's arrival, measured from the press.
  const shown = await page.waitFor(`${DIALOG}?.textContent`, 5_000, 'the no-server message');
  assert.ok(shown.includes(NO_SERVER), shown);
  await framesAdvance(20, 'frames behind the message');
  assert.ok(await page.evaluate(`!!${DIALOG} && !!document.querySelector('[data-testid="cover"]')`));

  await startPulse();
  await click(`${DIALOG}?.querySelector('button')`, 'the message\'s OK button');
  await page.waitFor(`!${DIALOG}`, 30_000, 'the message to close');
  await click(START, 'the start button');
  await page.waitFor(`!document.querySelector('[data-testid="cover"]')`, 30_000, 'the start screen to go');
  await page.waitFor('window.__levels >= 20', 30_000, 'audio-levels from the capture');
  assert.equal(await page.evaluate(`!!${DIALOG}`), false);
});

test('a sound server that dies during the show is told, and the capture comes back with it', async () => {
  // Runs on after the test above, or on its own.
  if (!pulse) await startPulse();
  if (await page.evaluate(`!!document.querySelector('[data-testid="cover"]')`)) {
    await click(START, 'the start button');
    await page.waitFor(`!document.querySelector('[data-testid="cover"]')`, 30_000, 'the start screen to go');
  }
  await page.waitFor('window.__levels >= 20', 30_000, 'a running capture');
  await killPulse();
  await page.waitFor(`window.__notices.includes(${JSON.stringify(LOST)})`, 30_000, 'the lost notice');
  await app.waitForLog('System audio capture error: Audio stream error:', 30_000);

  await startPulse();
  await page.waitFor(`window.__notices.includes(${JSON.stringify(BACK)})`, 30_000, 'the back notice');
  const resumed = await page.evaluate('window.__levels');
  await page.waitFor(`window.__levels >= ${resumed + 20}`, 30_000, 'audio-levels after the server came back');
  assert.deepEqual(await page.evaluate('window.__notices.filter((n) => n.startsWith("Audio capture"))'), [LOST, BACK]);
  assert.equal(await page.evaluate(`!!${DIALOG}`), false, 'no message interrupts the show');
});
