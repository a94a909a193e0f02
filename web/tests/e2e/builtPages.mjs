// The built pages the browser tests serve: the front end (dist/) and the test pages
// (harness.config.ts). The runner builds each once for all test files and hands them on in
// E2E_SKIP_BUILD=1 and SIVRA_TEST_PAGES; a file run on its own builds what it needs itself.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

export const web = resolve(import.meta.dirname, '../..');
export const dist = resolve(web, '../dist');

/** Builds the front end into dist/ unless the runner (or E2E_SKIP_BUILD=1) says it is built. */
export function frontEnd() {
  if (!(process.env.E2E_SKIP_BUILD === '1' && existsSync(join(dist, 'index.html')))) {
    execFileSync('npm', ['run', 'build'], { cwd: web, stdio: 'inherit' });
  }
  return dist;
}

/** Builds the test pages into `outDir`. */
export function buildTestPages(outDir) {
  execFileSync('npx', ['vite', 'build', '--config', 'tests/e2e/harness.config.ts'], {
    cwd: web,
    stdio: 'inherit',
    env: { ...process.env, HARNESS_OUT_DIR: outDir },
  });
  return outDir;
}

/** The test pages' folder (`dir`) and `dispose()`, which removes it if it was built here. */
export function testPages() {
  const given = process.env.SIVRA_TEST_PAGES;
  if (given && existsSync(given)) return { dir: given, dispose: () => {} };
  const dir = buildTestPages(mkdtempSync(join(tmpdir(), 'sivra-test-pages-')));
  return { dir, dispose: () => rmSync(dir, { recursive: true, force: true }) };
}
