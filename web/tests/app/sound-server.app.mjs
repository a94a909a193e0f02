// The application and a sound server that is not there, has nothing to listen to, goes away
// during the show, or is there but stalled. The test runs a PulseAudio server of its own on a
// private socket (the application is pointed at it), so it can start it late, without an output,
// stop it, kill it and start it again whatever other servers run.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, openSync, closeSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchApp, pointerTo } from './appDriver.mjs';

const NO_SERVER = 'No PulseAudio server is running: start it and press Start again';
const NOT_ANSWERING = 'The PulseAudio server is not answering';
const LOST = 'Audio capture lost: reconnecting...';
const BACK = 'Audio capture is back';
// The still sign of a lost capture, in the corner while the Audio readouts are not on screen.
const LOST_SIGN = `document.querySelector('[data-testid="capture-lost-corner"]')`;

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

const SINK = 'module-null-sink sink_name=sivra_test sink_properties=device.description=SivraTest rate=48000 channels=2';

/** Starts the test's own server with one null sink (none with `output: false`), and a silent stream into it. */
async function startPulse({ output = true } = {}) {
  pulse = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--disallow-exit', '--use-pid-file=no',
    `--log-target=file:${join(dir, 'pulse.log')}`,
    '-L', `module-native-protocol-unix socket=${socket} auth-anonymous=1`,
    ...(output ? ['-L', SINK] : [])],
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
  if (output) playSilence();
}

/** An idle null sink delivers its monitor in bursts; a silent stream keeps it running. */
function playSilence() {
  const zero = openSync('/dev/zero', 'r');
  silence = spawn('pacat', ['-p', '-d', 'sivra_test', '--raw', '--rate=48000', '--channels=2', '--format=s16le',
    '--latency-msec=10'], { env: pulseEnv(), stdio: [zero, 'ignore', 'ignore'] });
  closeSync(zero);
}

/** Adds the null sink to a server started without an output. */
function addOutput() {
  execFileSync('pactl', ['load-module', ...SINK.split(' ')], { env: pulseEnv(), stdio: 'ignore' });
  playSilence();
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

/** Launches the application against the test's server (`env` adds variables) and waits until its page answers. */
async function launch(env = {}) {
  app = await launchApp({ env: { PULSE_SERVER: `unix:${socket}`, ...env } });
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
}

before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'sivra-sound-server-'));
  mkdirSync(join(dir, 'home'));
  mkdirSync(join(dir, 'runtime'), { mode: 0o700 });
  socket = join(dir, 'native');
  await launch();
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

test('with no sound server, and then with one that has no output, the start says what is missing; a later press starts', async () => {
  // The first frames of a software-rendered page take long; the message is timed from a press
  // on a page that draws steadily.
  await framesAdvance(60, 'the start screen to draw');
  await click(START, 'the start button');
  // A generous bound on the message's arrival, measured from the press.
  const shown = await page.waitFor(`${DIALOG}?.textContent`, 5_000, 'the no-server message');
  assert.ok(shown.includes(NO_SERVER), shown);
  await framesAdvance(20, 'frames behind the message');
  assert.ok(await page.evaluate(`!!${DIALOG} && !!document.querySelector('[data-testid="cover"]')`));

  // A server that answers but has nothing to listen to: the message says so, and sends nobody
  // to a permission of another system.
  await startPulse({ output: false });
  await click(`${DIALOG}?.querySelector('button')`, 'the message\'s OK button');
  await page.waitFor(`!${DIALOG}`, 30_000, 'the message to close');
  await click(START, 'the start button');
  const noOutput = await page.waitFor(`${DIALOG}?.textContent`, 10_000, 'the no-output message');
  assert.match(noOutput, /no output to listen to/);
  assert.doesNotMatch(noOutput, /screen recording|restart the app/i);
  assert.ok(await page.evaluate(`!!document.querySelector('[data-testid="cover"]')`), 'the start screen stays');

  addOutput();
  await click(`${DIALOG}?.querySelector('button')`, 'the message\'s OK button');
  await page.waitFor(`!${DIALOG}`, 30_000, 'the message to close');
  await click(START, 'the start button');
  await page.waitFor(`!document.querySelector('[data-testid="cover"]')`, 30_000, 'the start screen to go');
  await page.waitFor('window.__levels >= 20', 30_000, 'audio-levels from the capture');
  assert.equal(await page.evaluate(`!!${DIALOG}`), false);
  assert.doesNotMatch(app.log(), /creen recording/, 'no log line speaks of screen recording');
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
  // The notice goes after its two seconds; the sign stays for the whole outage.
  await page.waitFor(`document.querySelector('[role="status"]')?.textContent !== ${JSON.stringify(LOST)}`, 30_000,
    'the lost notice to go');
  await framesAdvance(20, 'frames after the notice went');
  assert.match(await page.evaluate(`${LOST_SIGN}?.textContent ?? ''`), /lost/i, 'a sign stays while the capture is lost');

  await startPulse();
  await page.waitFor(`window.__notices.includes(${JSON.stringify(BACK)})`, 30_000, 'the back notice');
  await page.waitFor(`!${LOST_SIGN}`, 30_000, 'the sign to go once the capture is back');
  const resumed = await page.evaluate('window.__levels');
  await page.waitFor(`window.__levels >= ${resumed + 20}`, 30_000, 'audio-levels after the server came back');
  assert.deepEqual(await page.evaluate('window.__notices.filter((n) => n.startsWith("Audio capture"))'), [LOST, BACK]);
  assert.equal(await page.evaluate(`!!${DIALOG}`), false, 'no message interrupts the show');
});

test('launched while the sound server is stalled, the start screen moves, a press is told within seconds and a start follows the server', async (t) => {
  await app.close();
  await killPulse();
  await startPulse();
  process.kill(pulse.pid, 'SIGSTOP');
  try {
    const launched = Date.now();
    // A page whose media wait on an audio output draws only once GStreamer's automatic output has
    // one: it gives up on the stopped server after 30 s and takes the next output that answers.
    // A test run's JACK server answers at once, and such a page drew after 40-54 s; so this
    // launch reaches no JACK server (a name none runs under, and none started for it) and the
    // only output left, OpenAL, reaches the stopped server alone, through its PulseAudio back end
    // and ALSA's default device: the page then draws after 97-114 s. No MIDI is needed here.
    await launch({ JACK_DEFAULT_SERVER: `sivra-no-server-${process.pid}`, JACK_NO_START_SERVER: '1' });
    await framesAdvance(10, 'the start screen to draw');
    const drawnAfter = Date.now() - launched;
    // A minute leaves a loaded machine's slow start its time (a two-core run took 16 s) and still
    // tells the two apart; the figure itself is reported.
    assert.ok(drawnAfter < 60_000, `the start screen drew ${drawnAfter} ms after the launch`);
    t.diagnostic(`start screen drawing ${drawnAfter} ms after the launch`);

    await framesAdvance(30, 'the start screen to draw steadily');
    await click(START, 'the start button');
    const pressed = Date.now();
    // The answer deadline is 3 s; without it libpulse would answer after 30 s.
    const shown = await page.waitFor(`${DIALOG}?.textContent`, 15_000, 'the not-answering message');
    assert.ok(shown.includes(NOT_ANSWERING), shown);
    t.diagnostic(`the not-answering message ${Date.now() - pressed} ms after the press`);
    await framesAdvance(20, 'frames behind the message');
  } finally {
    process.kill(pulse.pid, 'SIGCONT');
  }
  const resumed = Date.now();
  await click(`${DIALOG}?.querySelector('button')`, 'the message\'s OK button');
  await page.waitFor(`!${DIALOG}`, 30_000, 'the message to close');
  await click(START, 'the start button');
  await page.waitFor(`!document.querySelector('[data-testid="cover"]')`, 30_000, 'the start screen to go');
  await page.waitFor('window.__levels >= 20', 30_000, 'audio-levels once the server answers');
  t.diagnostic(`capture running ${Date.now() - resumed} ms after the server resumed (one press on the way)`);
});
