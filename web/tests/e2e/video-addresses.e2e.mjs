// Library files whose names hold "#", "?", "%", spaces and letters beyond ASCII play in the
// built front end in Chromium: the page asks for each by an address the server reads back to
// the same name, and the decoder gets pictures from each.
// Set E2E_SKIP_BUILD=1 to reuse the last build.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser } from './browser.mjs';
import { dist, frontEnd } from './builtPages.mjs';
import { serve } from './serve.mjs';
import { until } from './until.mjs';

let server;
let browser;
let library;
before(async () => {
  frontEnd();
  library = mkdtempSync(join(tmpdir(), 'sivra-odd-names-'));
  execFileSync('bash', [join(import.meta.dirname, 'fixtures/make-odd-names-library.sh'), library], { stdio: 'inherit' });
  server = await serve({ '/videos/': library, '/': dist });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
  if (library) rmSync(library, { recursive: true, force: true });
});

/** Counts the pictures every decoder of the page puts out. */
function countDecodedFrames() {
  window.__decodedFrames = 0;
  const Real = window.VideoDecoder;
  window.VideoDecoder = class extends Real {
    constructor(init) {
      super({
        ...init,
        output: (frame) => {
          window.__decodedFrames++;
          init.output(frame);
        },
      });
    }
  };
}

test('every odd-named library file is fetched by its own name and decodes', { timeout: 300_000 }, async () => {
  const names = JSON.parse(readFileSync(join(library, 'manifest.json'), 'utf8'));
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  const fetched = [];
  page.on('response', (r) => {
    const path = new URL(r.url()).pathname;
    if (path.startsWith('/videos/') && !path.endsWith('/manifest.json')) {
      fetched.push({ name: decodeURIComponent(path.slice('/videos/'.length)), status: r.status(), search: new URL(r.url()).search });
    }
  });
  await page.addInitScript(countDecodedFrames);
  await page.goto(`${server.url}/index.html`);
  await page.locator('[data-params-loaded="true"]').waitFor({ timeout: 30_000 });
  // Videos wait while the start cover hides the scene.
  await page.getByRole('button', { name: 'Start My Visuals' }).click();
  await page.locator('[data-testid="cover"]').waitFor({ state: 'detached', timeout: 60_000 });

  const played = new Set();
  const waitForPictures = async (name) => {
    const before = await page.evaluate(() => window.__decodedFrames);
    await page.waitForFunction((n) => window.__decodedFrames > n + 5, before, { timeout: 30_000 }).catch(() => {
      throw new Error(`${name} shows no pictures`);
    });
    played.add(name);
  };
  await until(() => fetched.length > 0, 'the first library video to be fetched');
  await waitForPictures(fetched.at(-1).name);
  for (let step = 1; step < names.length; step++) {
    const count = fetched.length;
    await page.keyboard.press('ArrowDown');
    await until(() => fetched.length > count, `step ${step} to fetch its video`);
    await waitForPictures(fetched.at(-1).name);
  }
  assert.deepEqual([...played].sort(), [...names].sort());
  assert.deepEqual(
    fetched.filter((f) => f.status !== 200 || f.search !== ''),
    [],
    'every file is found under its own name, nothing of it read as a query',
  );
  assert.deepEqual(errors, []);
  await page.close();
});
