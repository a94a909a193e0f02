// A choice made just before the window closes survives a restart, also when the application
// has one busy core to itself: the page writes the choice at once and the close waits for the
// page to say its writes are done.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchApp } from './appDriver.mjs';

const FLUSHED = "[Shell] Page of window 'main' finished its writes; closing";
const themeOf = `document.querySelector('[data-theme]')?.dataset.theme`;
const loaded = `document.querySelector('[data-params-loaded]')?.dataset.paramsLoaded === 'true'`;

/** The last processor this test may run on: a run that loads a core of its own beside the
 * tests (see scripts/isolated-run.sh --busy) loads the first. */
function lastCpu() {
  const allowed = readFileSync('/proc/self/status', 'utf8').match(/Cpus_allowed_list:\s*([\d,-]+)/);
  return allowed ? allowed[1].split(/[,-]/).at(-1) : '0';
}

/** The process and every process it started (the web view's web and network processes). */
function processTree(root) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // ended meanwhile
    }
  }
  const tree = [root];
  for (let i = 0; i < tree.length; i++) for (const [pid, parent] of parents) if (parent === tree[i]) tree.push(pid);
  return tree;
}

test('a theme chosen just before closing, on one loaded core, is there after a restart', { timeout: 240_000 }, async () => {
  const dataDir = mkdtempSync(join(tmpdir(), 'sivra-close-flush-'));
  const cpu = lastCpu();
  let hog;
  try {
    const app = await launchApp({ dataDir });
    let page = await app.page();
    await page.waitFor(loaded, 60_000, 'the stored settings to load');
    assert.notEqual(await page.evaluate(themeOf), 'tunnel');

    for (const pid of processTree(app.proc.pid)) {
      try {
        execFileSync('taskset', ['-a', '-p', '-c', cpu, String(pid)], { stdio: 'ignore' });
      } catch {
        // a helper process that ended meanwhile
      }
    }
    hog = spawn('taskset', ['-c', cpu, process.execPath, '-e', 'for (;;) {}'], { stdio: 'ignore' });

    app.key('4'); // the fourth theme, chosen silently
    await page.waitFor(`${themeOf} === 'tunnel'`, 30_000, 'the key to choose the tunnel theme');
    page.close();
    const closing = app.close(60_000); // SIGTERM: the window's own close sequence
    await app.waitForLog(FLUSHED, 60_000);
    const ended = await closing;
    assert.equal(ended?.code, 0, `exit ${JSON.stringify(ended)}`);
    hog.kill();
    hog = null;

    const again = await launchApp({ dataDir });
    try {
      page = await again.page();
      await page.waitFor(loaded, 60_000, 'the stored settings to load after the restart');
      assert.equal(await page.evaluate(themeOf), 'tunnel', 'the choice made before closing was lost');
      page.close();
    } finally {
      await again.close();
    }
  } finally {
    hog?.kill();
    rmSync(dataDir, { recursive: true, force: true });
  }
});
