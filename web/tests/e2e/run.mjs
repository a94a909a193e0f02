// Runs every end-to-end test file of this folder (*.e2e.mjs) with Node's test runner. Each file
// starts its own server and browser. The front end and the test pages are built once here for
// all of them (E2E_SKIP_BUILD=1 reuses dist/; SIVRA_TEST_PAGES names test pages built already).
//
// Where each file can have a network namespace of its own (as root, with unshare), two files run
// at a time: the fixed ports of the bridges and the page server then never meet, and on a
// two-core machine one file's software rendering fills the other's waits. Otherwise the files
// run one at a time. SIVRA_E2E_LANES sets the number of files at a time.
import { mkdtempSync, readdirSync, rmSync, statSync } from 'node:fs';
import { spawn, spawnSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { fileURLToPath } from 'node:url';
import { join } from 'node:path';
import { buildTestPages, frontEnd } from './builtPages.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
const only = process.argv.slice(2);
const files = readdirSync(here)
  .filter((f) => f.endsWith('.e2e.mjs'))
  .filter((f) => only.length === 0 || only.some((o) => f.includes(o)))
  .sort()
  .map((f) => join(here, f));
if (files.length === 0) {
  console.error('no end-to-end test files found');
  process.exit(1);
}
frontEnd();
let pages = process.env.SIVRA_TEST_PAGES;
let ownPages = null;
if (!pages) pages = ownPages = buildTestPages(mkdtempSync(join(tmpdir(), 'sivra-test-pages-')));
const env = { ...process.env, E2E_SKIP_BUILD: '1', SIVRA_TEST_PAGES: pages };

/** Whether a child can be given a network namespace of its own with a working loopback. */
function canIsolate() {
  if (process.getuid?.() !== 0) return false;
  return spawnSync('unshare', ['-n', 'sh', '-c', 'ip link set lo up'], { stdio: 'ignore' }).status === 0;
}

/** Runs the files `lanes` at a time, each in its own network namespace; prints each file's report whole. */
async function runIsolated(lanes) {
  // Larger files first, so that a long one does not start last.
  const queue = [...files].sort((a, b) => statSync(b).size - statSync(a).size);
  const totals = { pass: 0, fail: 0 };
  const runOne = (file) =>
    new Promise((done) => {
      const child = spawn('unshare', ['-n', 'sh', '-c', 'ip link set lo up && exec "$0" --test --test-reporter=tap "$1"', process.execPath, file], {
        env,
        stdio: ['ignore', 'pipe', 'pipe'],
      });
      const out = [];
      child.stdout.on('data', (d) => out.push(d));
      child.stderr.on('data', (d) => out.push(d));
      child.on('close', (code, signal) => {
        const report = Buffer.concat(out).toString();
        process.stdout.write(`# file: ${file}\n${report}`);
        const count = (what) => Number(report.match(new RegExp(`^# ${what} (\\d+)$`, 'm'))?.[1] ?? 0);
        const pass = count('pass');
        let fail = count('fail');
        // A file that ended badly without a failed test (a crash, a signal) still fails the run.
        if ((code !== 0 || signal) && fail === 0) fail = 1;
        totals.pass += pass;
        totals.fail += fail;
        done();
      });
    });
  const lane = async () => {
    for (let file = queue.shift(); file; file = queue.shift()) await runOne(file);
  };
  await Promise.all(Array.from({ length: lanes }, lane));
  // The totals of the whole run, last, where the test script reads them.
  process.stdout.write(`# pass ${totals.pass}\n# fail ${totals.fail}\n`);
  return totals.fail === 0 ? 0 : 1;
}

const lanes = Number(process.env.SIVRA_E2E_LANES ?? 0) || (canIsolate() ? 2 : 1);
let status;
if (lanes > 1) {
  status = await runIsolated(lanes);
} else {
  const result = spawnSync(process.execPath, ['--test', '--test-concurrency=1', ...files], { stdio: 'inherit', env });
  status = result.status ?? 1;
}
if (ownPages) rmSync(ownPages, { recursive: true, force: true });
process.exit(status);
