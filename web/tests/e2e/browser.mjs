// Debian's Chromium, headless with software WebGL, fake camera and a file as microphone.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

export const CHROMIUM = process.env.CHROMIUM_PATH ?? '/usr/bin/chromium';

/** The command-line switches every test browser starts with. */
export function chromiumArgs({ fakeAudioFile, fakeVideoFile } = {}) {
  const args = [
    '--headless=new',
    '--no-sandbox',
    '--use-angle=swiftshader',
    '--enable-unsafe-swiftshader',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-quic',
    '--no-first-run',
    '--disable-sync',
    '--autoplay-policy=no-user-gesture-required',
    '--use-fake-device-for-media-stream',
    '--use-fake-ui-for-media-stream',
  ];
  if (fakeAudioFile) args.push(`--use-file-for-fake-audio-capture=${fakeAudioFile}`);
  if (fakeVideoFile) args.push(`--use-file-for-fake-video-capture=${fakeVideoFile}`);
  return args;
}

export async function launchBrowser({ fakeAudioFile, fakeVideoFile, viewport = { width: 1280, height: 720 } } = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'sivra-e2e-profile-'));
  const args = chromiumArgs({ fakeAudioFile, fakeVideoFile });
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args,
    viewport,
  });
  // Generous bounds: a busy machine is slow, never wrong.
  context.setDefaultNavigationTimeout(180_000);
  context.setDefaultTimeout(60_000);
  return {
    context,
    profile,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
