// Runs every end-to-end test file of this folder (*.e2e.mjs) with Node's test runner, one
// file at a time: each starts its own server and browser. The front end and the test pages
// are built once here for all of them (E2E_SKIP_BUILD=1 reuses dist/; SIVRA_TEST_PAGES names
// test pages built already).
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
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
const result = spawnSync(process.execPath, ['--test', '--test-concurrency=1', ...files], {
  stdio: 'inherit',
  env: { ...process.env, E2E_SKIP_BUILD: '1', SIVRA_TEST_PAGES: pages },
});
if (ownPages) rmSync(ownPages, { recursive: true, force: true });
process.exit(result.status ?? 1);
