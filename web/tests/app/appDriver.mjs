// Drives the real application for end-to-end tests: starts the executable under the current X
// display with a private data folder, and talks to its pages through WebKitGTK's own remote
// inspector (enabled by the WEBKIT_INSPECTOR_HTTP_SERVER environment variable, test runs only),
// so a test can read and run script in a page, while input comes from real X events (xdotool).
import { execFile, execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, openSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import WebSocket from 'ws';

const repo = resolve(import.meta.dirname, '../../..');
const FIT_WINDOW = join(repo, 'tests/app/fit-window.sh');
export const APP = process.env.SIVRA_APP ?? join(repo, 'build/bin/tavrilume-sivra');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function freePort() {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

/** One inspectable page (a window's web view), reached through the inspector's page target. */
class PageSession {
  constructor(ws, targetId) {
    this.ws = ws;
    this.targetId = targetId;
    this.nextId = 1;
    this.pending = new Map();
  }

  static async open(url) {
    const ws = new WebSocket(url);
    const session = await new Promise((done, fail) => {
      ws.once('error', fail);
      ws.on('message', (data) => {
        const m = JSON.parse(data.toString());
        if (m.method === 'Target.targetCreated' && !ws.session) {
          ws.session = new PageSession(ws, m.params.targetInfo.targetId);
          done(ws.session);
        } else if (m.method === 'Target.dispatchMessageFromTarget') {
          const reply = JSON.parse(m.params.message);
          const waiter = ws.session?.pending.get(reply.id);
          if (waiter) {
            ws.session.pending.delete(reply.id);
            waiter(reply);
          }
        }
      });
    });
    return session;
  }

  send(method, params) {
    const id = this.nextId++;
    const message = JSON.stringify({ id, method, params });
    return new Promise((done, fail) => {
      const timer = setTimeout(() => {
        this.pending.delete(id);
        fail(new Error(`no answer to ${method}`));
      }, 60_000);
      this.pending.set(id, (reply) => {
        clearTimeout(timer);
        done(reply);
      });
      this.ws.send(JSON.stringify({ id: 0, method: 'Target.sendMessageToTarget', params: { targetId: this.targetId, message } }));
    });
  }

  /** The JSON value of an expression in the page; throws the page's exception. */
  async evaluate(expression) {
    const reply = await this.send('Runtime.evaluate', { expression: `JSON.stringify((() => (${expression}))())`, returnByValue: true });
    if (reply.error) throw new Error(reply.error.message);
    const { result, wasThrown } = reply.result;
    if (wasThrown) throw new Error(`page threw: ${result.description ?? result.value}`);
    return result.value === undefined ? undefined : JSON.parse(result.value);
  }

  /** Like evaluate, for an expression that gives a promise (this inspector cannot await). */
  async evaluateAsync(expression, timeoutMs = 60_000) {
    const slot = `__drv${Math.random().toString(36).slice(2)}`;
    await this.evaluate(`(window.${slot} = { done: false }, Promise.resolve(${expression}).then(
      (v) => { window.${slot} = { done: true, value: v }; },
      (e) => { window.${slot} = { done: true, error: String(e) }; }), 0)`);
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const state = await this.evaluate(`window.${slot}`);
      if (state.done) {
        if ('error' in state) throw new Error(`page rejected: ${state.error}`);
        return state.value;
      }
      if (Date.now() > deadline) throw new Error(`timed out awaiting ${expression}`);
      await sleep(50);
    }
  }

  /** Polls until the expression is truthy; returns its value. */
  async waitFor(expression, timeoutMs = 60_000, what = expression) {
    const deadline = Date.now() + timeoutMs;
    let last;
    for (;;) {
      try {
        last = await this.evaluate(expression);
        if (last) return last;
      } catch (e) {
        last = e.message;
      }
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
      await sleep(100);
    }
  }

  close() {
    this.ws.close();
  }
}

/**
 * xdotool arguments that put the pointer on a screen point. `--sync` waits until the pointer has
 * moved, so when it already stands there (a panel element scrolled to the middle lands where the
 * last click was) it would wait out xdotool's own 15 s bound: then there is nothing to move.
 */
export function pointerTo(x, y) {
  const here = execFileSync('xdotool', ['getmouselocation', '--shell']).toString();
  const at = (key) => Number(here.match(new RegExp(`^${key}=(-?\\d+)`, 'm'))[1]);
  return at('X') === x && at('Y') === y ? [] : ['mousemove', '--sync', String(x), String(y)];
}

/**
 * Starts the application. `dataDir` keeps settings between two launches (pass the same one to
 * test a restart); `env` adds variables; `exe` runs another copy of the executable (one placed in
 * an installed layout finds the resources beside it). Call `close()` (window close, clean
 * shutdown) or `kill()`.
 */
export async function launchApp({ dataDir, env = {}, cwd, exe = APP } = {}) {
  const ownData = !dataDir;
  const data = dataDir ?? mkdtempSync(join(tmpdir(), 'sivra-app-data-'));
  const port = await freePort();
  const logPath = join(data, `app-${Date.now()}.log`);
  const out = openSync(logPath, 'w');
  const proc = spawn(exe, [], {
    cwd: cwd ?? data,
    env: { ...process.env, XDG_DATA_HOME: data, WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}`, ...env },
    stdio: ['ignore', out, out],
  });
  const exited = new Promise((done) => proc.once('exit', (code, signal) => done({ code, signal })));
  await new Promise((done) => execFile('bash', [FIT_WINDOW, String(proc.pid)], () => done()));
  const running = attachApp({ pid: proc.pid, port, logPath, ended: () => proc.exitCode !== null });

  async function close(timeoutMs = 30_000) {
    if (proc.exitCode === null) proc.kill('SIGTERM');
    // The bound's timer is cleared once the process has gone: a pending one kept every test
    // file's process alive for the rest of its 30 s after the last test.
    let timer;
    const result = await Promise.race([exited, new Promise((r) => (timer = setTimeout(() => r(null), timeoutMs)))]);
    clearTimeout(timer);
    if (result === null) proc.kill('SIGKILL');
    await exited;
    if (ownData) rmSync(data, { recursive: true, force: true });
    return result;
  }

  return { proc, dataDir: data, ...running, exited, close };
}

/**
 * The inspector, log, window and X input of a running application that was started with
 * WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:`port` and its output in `logPath`: by launchApp, or by
 * another harness (tests/app/app_harness.py reaches it through start-press.mjs). `ended` says
 * whether the process has gone.
 */
export function attachApp({ pid, port, logPath, ended }) {
  const log = () => readFileSync(logPath, 'utf8');

  /** The inspector's page sockets with their window titles and addresses. */
  async function targets() {
    const html = await (await fetch(`http://127.0.0.1:${port}/`)).text();
    const rows = [...html.matchAll(/targetname">([^<]*)<\/div><div class="targeturl">([^<]*)<\/div>.*?ws=' \+ window\.location\.host \+ '([^']+)'/g)];
    return rows.map(([, name, url, path]) => ({ name, url, socket: `ws://127.0.0.1:${port}${path}` }));
  }

  /** A session with the page whose address contains `match` (the main page by default). */
  async function page(match = 'index.html', timeoutMs = 60_000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      if (ended()) throw new Error(`the application exited early:\n${log().slice(-3000)}`);
      try {
        const found = (await targets()).find((t) => t.url.includes(match));
        if (found) return await PageSession.open(found.socket);
      } catch {
        // the inspector is not up yet
      }
      if (Date.now() > deadline) throw new Error(`no page matching ${match}:\n${log().slice(-3000)}`);
      await sleep(200);
    }
  }

  async function waitForLog(text, timeoutMs = 60_000) {
    const deadline = Date.now() + timeoutMs;
    while (!log().includes(text)) {
      if (Date.now() > deadline) throw new Error(`no log line "${text}":\n${log().slice(-3000)}`);
      await sleep(100);
    }
  }

  /**
   * Top-left corner and size of the application's window with the given title, in screen pixels.
   * A tooltip shown where the pointer rests is a window of the same name: the largest is the main one.
   */
  function windowOrigin(title = 'Tavrilume SIVRA') {
    const ids = execFileSync('xdotool', ['search', '--sync', '--onlyvisible', '--pid', String(pid), '--name', title])
      .toString().trim().split('\n');
    const windows = ids.map((id) => {
      const geometry = execFileSync('xdotool', ['getwindowgeometry', '--shell', id]).toString();
      const value = (key) => Number(geometry.match(new RegExp(`${key}=(-?\\d+)`))[1]);
      return { x: value('X'), y: value('Y'), width: value('WIDTH'), height: value('HEIGHT') };
    });
    return windows.reduce((a, b) => (b.width * b.height > a.width * a.height ? b : a));
  }

  /** Real X pointer input at page coordinates of the main window. */
  function mouse(action, x, y) {
    const o = windowOrigin();
    const args = pointerTo(Math.round(o.x + x), Math.round(o.y + y));
    if (action === 'click') args.push('click', '1');
    if (action === 'down') args.push('mousedown', '1');
    if (action === 'up') args.push('mouseup', '1');
    if (args.length > 0) execFileSync('xdotool', args);
  }

  function key(name) {
    execFileSync('xdotool', ['key', name]);
  }

  function screenshot(path) {
    execFileSync('import', ['-window', 'root', path]);
    return path;
  }

  /** Sizes the main window to the screen, when it is not (see tests/app/fit-window.sh). */
  function fitToScreen() {
    execFileSync('bash', [FIT_WINDOW, String(pid)]);
  }

  return { log, waitForLog, targets, page, mouse, key, screenshot, windowOrigin, fitToScreen };
}
