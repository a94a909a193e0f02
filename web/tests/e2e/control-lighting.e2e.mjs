// The lighting client against the real OSC bridge: sivra-headless runs the bridge on 9998,
// liblo's oscdump stands in for the lighting controller, and the application page in
// Chromium (served from the development origin the bridge lets in) is set up through its
// panel as a user would.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { createSocket } from 'node:dgram';
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { frames, launchBrowser, loudBass, openApp, startServer } from './visuals-harness.mjs';

const headless = fileURLToPath(new URL('../../../build/bin/sivra-headless', import.meta.url));
const missing = !existsSync(headless) ? 'build/bin/sivra-headless is not built' : spawnSync('which', ['oscdump']).status !== 0 ? 'oscdump (liblo-tools) is not installed' : null;

function lineReader(child) {
  const lines = [];
  let rest = '';
  const take = (chunk) => {
    rest += chunk;
    const parts = rest.split('\n');
    rest = parts.pop();
    lines.push(...parts);
  };
  child.stdout.on('data', take);
  child.stderr.on('data', take);
  return {
    lines,
    async waitFor(match, timeoutMs = 30_000, from = 0) {
      const end = Date.now() + timeoutMs;
      for (;;) {
        const i = lines.findIndex((l, n) => n >= from && match(l));
        if (i >= 0) return lines[i];
        if (Date.now() > end) throw new Error(`timed out waiting; last lines:\n${lines.slice(-10).join('\n')}`);
        await new Promise((r) => setTimeout(r, 50));
      }
    },
  };
}

async function freeUdpPort() {
  const s = createSocket('udp4');
  await new Promise((r) => s.bind(0, '127.0.0.1', r));
  const { port } = s.address();
  await new Promise((r) => s.close(r));
  return port;
}

let host;
let hostOut;
let dump;
let dumpOut;
let oscPort;
let server;
let browser;
before(async () => {
  if (missing) return;
  // Development mode: the bridge lets in pages of the development server's origin, where this test's page is.
  host = spawn(headless, [], { stdio: ['pipe', 'pipe', 'pipe'], env: { ...process.env, SIVRA_DEV_SERVER: '1' } });
  hostOut = lineReader(host);
  host.stdin.write('{"id":1,"cmd":"start_osc_bridge"}\n');
  await hostOut.waitFor((l) => l.includes('[OSC Bridge] WebSocket server listening on port 9998'));
  oscPort = await freeUdpPort();
  dump = spawn('oscdump', ['-L', String(oscPort)], { stdio: ['ignore', 'pipe', 'pipe'] });
  dumpOut = lineReader(dump);
  server = await startServer({ port: 3000 });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
  dump?.kill();
  host?.stdin.end();
  host?.kill();
});

/** The energy values the page sent, from the socket's frames. */
function watchEnergy(page) {
  const sent = [];
  page.on('websocket', (ws) => {
    if (!ws.url().includes(':9998')) return;
    ws.on('framesent', ({ payload }) => {
      const m = JSON.parse(String(payload));
      if (m.type === 'energy') sent.push(m.energy);
    });
  });
  return sent;
}

test('loud music reaches the lighting controller as the high cue and energy values, the gain applied once', { timeout: 300_000, skip: missing ?? false }, async () => {
  const { page, errors } = await openApp(browser.context, server.url, { levels: loudBass });
  const sent = watchEnergy(page); // before the client is enabled, so the socket is seen
  const setGain = (gain) =>
    // The panel's "NRG Gain" slider, moved the way React sees a user's move.
    page.evaluate((g) => {
      const input = document.querySelector('[data-control="NRG Gain"] input[type="range"]');
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, String(g));
      input.dispatchEvent(new Event('input', { bubbles: true }));
    }, gain);
  await setGain(0.4);

  const section = page.locator('[data-section="DMX / OSC"]');
  await section.getByRole('button', { name: /DMX \/ OSC/ }).click();
  await section.getByRole('button', { name: 'Enable OSC' }).click();
  await section.getByLabel('OSC IP').fill('127.0.0.1');
  await section.getByLabel('OSC Port').fill(String(oscPort));
  await section.getByLabel('High Energy (80-100%)').fill('/stage/cue/high 9');
  await section.getByLabel('High Energy (80-100%)').press('Enter');
  await page.waitForFunction(() => document.querySelector('[data-testid="osc-ws-status"]')?.textContent?.includes('WS: Connected'), null, { timeout: 30_000, polling: 100 });
  await hostOut.waitFor((l) => l.includes(`UDP socket bound, target: 127.0.0.1:${oscPort}`));
  assert.equal(await section.getByTestId('osc-error').count(), 0);

  // A half-typed port is refused in the page and never reaches the bridge.
  const bound = hostOut.lines.length;
  await section.getByLabel('OSC Port').fill('70000');
  await section.getByLabel('OSC Port').press('Enter');
  assert.match(await section.getByTestId('osc-error').innerText(), /above 65535/);
  // The status names the target the bridge still sends to, not the refused one.
  assert.equal(await section.getByTestId('osc-target').innerText(), `OSC: 127.0.0.1:${oscPort} (UDP)`);
  await section.getByLabel('OSC Port').fill(String(oscPort));
  await section.getByLabel('OSC Port').press('Enter');
  assert.equal(await section.getByTestId('osc-error').count(), 0);
  assert.deepEqual(hostOut.lines.slice(bound).filter((l) => l.includes('Parse error') || l.includes('70000')), []);

  const plateau = async (gain) => {
    await setGain(gain);
    await frames(page, 120);
    sent.length = 0;
    await frames(page, 60);
    return sent.reduce((a, b) => a + b, 0) / Math.max(1, sent.length);
  };
  const low = await plateau(0.4);
  const double = await plateau(0.8);
  // Once: doubling the gain doubles the level. Twice it would be four times.
  assert.ok(low > 5 && double < 95, `levels out of the useful range: ${low}, ${double}`);
  assert.ok(Math.abs(double / low - 2) < 0.15, `gain 0.4 gave ${low}, gain 0.8 gave ${double}: the gain acts more than once`);
  assert.deepEqual(dumpOut.lines.filter((l) => l.includes('/stage/cue/high')), [], 'the high cue came before the level was high');

  const loud = await plateau(2);
  assert.ok(Math.max(...sent) <= 100, `a level above 100 was sent: ${Math.max(...sent)}`);
  assert.ok(loud > 95, `gain 2 should reach the cap: ${loud}`);
  // The controller gets the high cue and the energy as the bridge passes it on (level / 100).
  await dumpOut.waitFor((l) => l.includes('/stage/cue/high i 9'), 10_000);
  const from = dumpOut.lines.length;
  await frames(page, 30);
  const seen = await dumpOut.waitFor((l) => /\/live\/1\/energy f /.test(l), 5000, from);
  const value = Number(seen.split(' ').at(-1));
  assert.ok(Math.abs(value * 100 - loud) < 3, `controller energy ${value} for a sent ${loud}`);
  assert.deepEqual(errors, []);
  await page.close();
});
