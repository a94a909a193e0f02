// "Start My Visuals" for an application another harness started (tests/app/app_harness.py), with
// the driver and the press record the Node application tests use, so both aim at the page's own
// button and tell a press that never reached it from one it had:
//   node start-press.mjs shown|press <inspector port> <process id> <log file>
// `shown` returns once the start screen's button is on screen; `press` presses until the button
// has had a click and prints the presses the page recorded (JSON) on its last line. A failure exits
// with status 1 and says why on standard error, with the application's log.
import { readFileSync } from 'node:fs';
import { attachApp } from './appDriver.mjs';
import { pressStart, startScreenShown } from './panelInput.mjs';

const [step, port, pid, logPath] = process.argv.slice(2);

/** Gone, or a zombie its parent has not collected yet. */
function ended() {
  try {
    return /^\d+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return true;
  }
}

const app = attachApp({ pid: Number(pid), port: Number(port), logPath, ended });
let page;
try {
  page = await app.page();
  if (step === 'shown') {
    // The start screen's picture is taken next: the window must cover the screen.
    app.fitToScreen();
    await startScreenShown(page);
  }
  else if (step === 'press') console.log(`Start My Visuals: the button had the press; presses the page recorded: ${JSON.stringify(await pressStart(app, page))}`);
  else throw new Error(`no step "${step}": shown or press`);
} catch (e) {
  const message = e instanceof Error ? e.message : String(e);
  console.error(message.includes('application log:') ? message : `${message}\napplication log:\n${app.log().slice(-3000)}`);
  process.exitCode = 1;
} finally {
  page?.close();
}
