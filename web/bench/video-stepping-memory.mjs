// Memory while stepping through a library of large videos as fast as a held key repeats:
// 20 clips of about 20 MB, ArrowDown every 33 ms (an X server's 30 Hz auto-repeat) for three
// rounds, then a rest. A load that a newer step supersedes should stop downloading and
// demuxing and let go of what it held; without that every step holds a whole file until its
// own load ends. Reports the page renderer's resident memory (from /proc, so the fetched
// bytes count wherever they live), the script heap, and how many library fetches were
// aborted. The built front end (dist/) is served with the generated library at /videos.
// Run from web/ after a build: node bench/video-stepping-memory.mjs [clips] [MB per clip]
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { launchBrowser } from '../tests/e2e/browser.mjs';
import { serve } from '../tests/e2e/serve.mjs';

const clips = Number(process.argv[2] ?? 20);
const megabytes = Number(process.argv[3] ?? 20);
const REPEAT_MS = 33;
const ROUNDS = 3;

const dist = process.env.BENCH_DIST ?? resolve(import.meta.dirname, '../../dist');
const library = mkdtempSync(join(tmpdir(), 'sivra-step-bench-'));

function makeLibrary() {
  // Noise keeps the encoder at the asked bit rate, so the file has the asked size.
  const seconds = 4;
  const first = join(library, 'clip 00.mp4');
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi',
    '-i', 'testsrc2=size=1280x720:rate=30,noise=alls=80:allf=t', '-t', String(seconds),
    '-vf', 'format=yuv420p', '-c:v', 'libx264', '-preset', 'ultrafast', '-g', '30', '-bf', '0',
    '-b:v', `${Math.round((megabytes * 8) / seconds)}M`, '-maxrate', `${Math.round((megabytes * 8) / seconds)}M`,
    '-bufsize', `${megabytes * 4}M`, '-movflags', '+faststart', '-an', first,
  ]);
  const names = ['clip 00.mp4'];
  for (let i = 1; i < clips; i++) {
    const name = `clip ${String(i).padStart(2, '0')}.mp4`;
    copyFileSync(first, join(library, name));
    names.push(name);
  }
  writeFileSync(join(library, 'manifest.json'), JSON.stringify(names));
  return statSync(first).size;
}

/** Resident set size (kB) of the renderer processes of the Chromium using `profile`. */
function rendererMemory(profile) {
  let rss = 0;
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    let cmd;
    try {
      cmd = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
    } catch {
      continue;
    }
    if (!cmd.includes('--type=renderer') || !cmd.includes(profile)) continue;
    try {
      const status = readFileSync(`/proc/${pid}/status`, 'utf8');
      rss += Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0);
    } catch {
      /* gone */
    }
  }
  return rss;
}

const size = makeLibrary();
const server = await serve({ '/videos/': library, '/': dist });
const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  const cdp = await page.context().newCDPSession(page);
  let started = 0;
  let failed = 0;
  let finished = 0;
  page.on('request', (r) => r.url().includes('/videos/clip') && started++);
  page.on('requestfailed', (r) => r.url().includes('/videos/clip') && failed++);
  page.on('requestfinished', (r) => r.url().includes('/videos/clip') && finished++);
  await page.goto(`${server.url}/index.html`);
  await page.locator('[data-params-loaded="true"]').waitFor({ timeout: 20_000 });
  await page.waitForTimeout(3000);
  const heap = async () => (await cdp.send('Runtime.getHeapUsage')).usedSize / 1048576;
  const baseline = { rss: rendererMemory(browser.profile) / 1024, heap: await heap() };

  let peakRss = 0;
  const sampler = setInterval(() => (peakRss = Math.max(peakRss, rendererMemory(browser.profile) / 1024)), 50);
  const t0 = Date.now();
  for (let i = 0; i < clips * ROUNDS; i++) {
    await page.keyboard.press('ArrowDown');
    await page.waitForTimeout(REPEAT_MS);
  }
  const stepping = (Date.now() - t0) / 1000;
  const atRelease = { rss: rendererMemory(browser.profile) / 1024, heap: await heap() };
  await page.waitForTimeout(5000);
  await cdp.send('HeapProfiler.collectGarbage');
  await page.waitForTimeout(500);
  clearInterval(sampler);
  const settled = { rss: rendererMemory(browser.profile) / 1024, heap: await heap() };

  const f = (v) => `${v.toFixed(0)} MB`;
  console.log(`${clips} clips of ${(size / 1048576).toFixed(1)} MB, ${clips * ROUNDS} steps ${REPEAT_MS} ms apart (${stepping.toFixed(1)} s)`);
  console.log(`renderer RSS: before ${f(baseline.rss)}, peak while stepping ${f(peakRss)}, at key release ${f(atRelease.rss)}, 5 s later after GC ${f(settled.rss)}`);
  console.log(`script heap: before ${f(baseline.heap)}, at key release ${f(atRelease.heap)}, after GC ${f(settled.heap)}`);
  console.log(`library fetches: ${started} started, ${failed} aborted or failed, ${finished} finished`);
} finally {
  await browser.close();
  await server.close();
  rmSync(library, { recursive: true, force: true });
}
