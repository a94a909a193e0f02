#!/usr/bin/env python3
"""End-to-end test of build/bin/tavrilume-sivra under X (xvfb-run when no DISPLAY is set).

The application is copied into an installed-tree layout in a temporary folder, so its
resource folder is <prefix>/share/tavrilume-sivra with a test file and two symlinks. Test
pages are served by a loopback HTTP server started here; they drive the host bridge and post
what they saw back to it.

    app_e2e.py <path to tavrilume-sivra> [--harness <path to sivra-shell-harness>] [--keep] [--screenshot FILE]
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

TIMEOUT = 180  # generous: a busy machine is slow, never wrong
BIG_FILE = 512 << 20
LINE = re.compile(r"^\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[([a-z_:]+)\]\[(ERROR|WARN|INFO)\] (.*)$")

COMMON_JS = r"""
const host = window.__SIVRA_HOST__;
const report = (key, value) => fetch('/result', {method: 'POST', body: JSON.stringify({key, value})});
const settle = (p) => p.then(v => ({ok: v === undefined ? null : v}), e => ({err: e}));
const waitFor = async (test, ms) => {
  for (const end = Date.now() + ms; !test() && Date.now() < end;) await new Promise(r => setTimeout(r, 50));
};
const within = (p, ms) => Promise.race([p, new Promise((_, no) => setTimeout(() => no('timeout'), ms))]);
"""

MAIN_PAGE = r"""<!doctype html><html><head><title>e2e main</title></head><body><script>
""" + COMMON_JS + r"""
(async () => {
  try {
    await report('webgl2', !!document.createElement('canvas').getContext('webgl2'));
    // Context creation in a worker fails now and then on a loaded machine (software GL):
    // repeated tries, a moment apart, tell an occasional failure from a missing feature.
    let workerGl = {ok: false};
    for (let attempt = 0; attempt < 10 && workerGl.ok !== true; attempt++) {
      if (attempt > 0) await new Promise(r => setTimeout(r, 500));
      const worker = new Worker(URL.createObjectURL(new Blob(
          ["postMessage(!!new OffscreenCanvas(4, 4).getContext('webgl2'))"], {type: 'text/javascript'})));
      workerGl = await settle(within(new Promise(r => { worker.onmessage = e => r(e.data); }), 30000));
      worker.terminate();
    }
    await report('webgl2Worker', workerGl);
    await report('hostPresent', typeof host === 'object' && host !== null);
    await host.listen('host://resize', p => report('resize', p));
    await report('label', host.label);
    await report('version', await settle(host.op('app', 'version')));
    await report('command', await settle(host.invoke('set_beat_sensitivity', {sensitivity: 1.5})));
    await report('commandMissingKey', await settle(host.invoke('set_beat_sensitivity', {})));
    await report('commandNotFound', await settle(host.invoke('no_such_command')));

    let gotPing;
    const ping = new Promise(r => { gotPing = r; });
    const unlisten = await host.listen('e2e-ping', p => gotPing(JSON.stringify(p)));
    await host.emit('e2e-ping', {b: 2, a: 1, list: [1, 'x']});
    await report('event', await settle(within(ping, 30000)));
    unlisten();

    const res = await host.op('path', 'resolve_directory', {directory: 'resource', path: ''});
    const get = async (path, headers) => {
      const r = await fetch(host.assetUrl(path), {headers: headers || {}});
      return {status: r.status, text: r.status < 300 ? await r.text() : '', range: r.headers.get('Content-Range')};
    };
    await report('assetFile', await settle(get(res + '/media/clip.txt')));
    await report('assetRange', await settle(get(res + '/media/clip.txt', {Range: 'bytes=2-5'})));
    await report('assetLinkIn', await settle(get(res + '/inside-link.txt')));
    await report('assetDotDot', await settle(get(res + '/../secret.txt')));
    await report('assetLinkOut', await settle(get(res + '/escape-link.txt')));

    // A file cut short while it is served (the test truncates it when told the body has
    // begun): the body ends early and the application stays up.
    const big = await fetch(host.assetUrl(res + '/media/big.bin'));
    const bigReader = big.body.getReader();
    let bigReceived = (await bigReader.read()).value.length;
    await report('bigStarted', bigReceived);
    let bigError = null;
    try {
      for (;;) {
        const {done, value} = await bigReader.read();
        if (done) break;
        bigReceived += value.length;
      }
    } catch (e) {
      bigError = String(e);
    }
    await report('bigRead', {status: big.status, received: bigReceived, ended: true});
    await report('afterBig', await settle(host.op('app', 'version')));

    // A request nested deeper than any request needs gets an answer, and the host stays up.
    const receiver = window.__SIVRA_HOST_RECEIVER__;
    const deepAnswer = new Promise(resolve => {
      const answer = receiver.answer;
      receiver.answer = (id, ok, value) => id === 900001 ? resolve({ok, value}) : answer(id, ok, value);
    });
    window.webkit.messageHandlers.sivra.postMessage('{"id":900001,"kind":"invoke","cmd":"get_ndi_status","args":{"x":' +
        '['.repeat(100000) + ']'.repeat(100000) + '}}');
    await report('deepRequest', await settle(within(deepAnswer, 30000)));
    await report('deepPayload', await settle(host.emit('e2e-deep', JSON.parse('['.repeat(200) + ']'.repeat(200)))));

    let hudReady, created = [], failed = [];
    const ready = new Promise(r => { hudReady = r; });
    await host.listen('hud-ready', p => hudReady(p));
    await host.listen('host://created', p => created.push(p.label));
    await host.listen('host://error', p => failed.push(p));
    await report('createHud', await settle(host.op('webview', 'create_webview_window',
        {label: 'hud', url: '/hud.html', title: 'SIVRA HUD', width: 480, height: 270, alwaysOnTop: true, decorations: false})));
    await report('hudReady', await settle(within(ready, 60000)));
    await report('createProbe', await settle(host.op('webview', 'create_webview_window',
        {label: 'probe', url: 'probe.html', title: 'probe'})));
    await report('createDuplicate', await settle(host.op('webview', 'create_webview_window', {label: 'hud', url: '/hud.html'})));
    await waitFor(() => created.length >= 2 && failed.length >= 1, 60000);
    await report('created', created);
    await report('failed', failed);
    await report('innerSize', await settle(host.op('window', 'inner_size')));
    await report('fullscreenBefore', await settle(host.op('window', 'is_fullscreen')));
    await report('notGranted', await settle(host.op('shell', 'execute', {program: 'sh'})));
    await report('openRefused', await settle(host.op('shell', 'open', {path: 'file:///etc/passwd'})));
    const audio = new AudioContext();
    await waitFor(() => audio.state === 'running', 30000);
    await report('audioContext', audio.state);
    await report('userMedia', await settle(navigator.mediaDevices.getUserMedia({audio: true}).then(() => 'granted', e => e.name)));
    await report('fullscreenSet', await settle(host.op('window', 'set_fullscreen', {fullscreen: true})));
    // Until the window manager has made it fullscreen.
    for (const end = Date.now() + 30000; Date.now() < end && (await host.op('window', 'is_fullscreen')) !== true;)
      await new Promise(r => setTimeout(r, 100));
    await report('fullscreenAfter', await settle(host.op('window', 'is_fullscreen')));
    await report('openSettings', await settle(host.op('shell', 'open',
        {path: 'x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture'})));
    const link = document.createElement('a');
    link.href = 'https://example.com/a?b=1&c=2';
    link.target = '_blank';
    link.textContent = 'external';
    document.body.appendChild(link);
    link.click();
    await new Promise(r => setTimeout(r, 300));
    await report('stillHere', location.pathname);
    localStorage.setItem('sivra-e2e', 'kept');
    await report('stored', await settle(new Promise((ok, no) => {
      const open = indexedDB.open('sivra-e2e', 1);
      open.onupgradeneeded = () => open.result.createObjectStore('kv');
      open.onerror = () => no(String(open.error));
      open.onsuccess = () => {
        const tx = open.result.transaction('kv', 'readwrite');
        tx.objectStore('kv').put('kept', 'key');
        tx.oncomplete = () => { open.result.close(); ok(true); };
        tx.onerror = () => no(String(tx.error));
      };
    })));
    await report('mainDone', true);
    for (;;) {
      const r = await fetch('/control');
      if ((await r.text()) === 'close') break;
      await new Promise(r => setTimeout(r, 100));
    }
    await host.op('window', 'close');
  } catch (e) {
    report('exception', String(e && e.stack ? e.stack : e));
  }
})();
</script></body></html>
"""

HUD_PAGE = r"""<!doctype html><html><head><title>e2e hud</title></head><body><script>
""" + COMMON_JS + r"""
(async () => {
  await report('hud.label', host.label);
  await report('hud.op', await settle(host.op('app', 'version')));
  await host.emit('hud-ready', {from: host.label});
})();
</script></body></html>
"""

PERSIST_PAGE = r"""<!doctype html><html><head><title>e2e persist</title></head><body><script>
""" + COMMON_JS + r"""
(async () => {
  await report('local', localStorage.getItem('sivra-e2e'));
  await report('indexed', await settle(new Promise((ok, no) => {
    const open = indexedDB.open('sivra-e2e', 1);
    open.onupgradeneeded = () => open.result.createObjectStore('kv');
    open.onsuccess = () => {
      const get = open.result.transaction('kv').objectStore('kv').get('key');
      get.onsuccess = () => ok(get.result === undefined ? null : get.result);
      get.onerror = () => no(String(get.error));
    };
    open.onerror = () => no(String(open.error));
  })));
  await host.op('window', 'close');
})();
</script></body></html>
"""

HARNESS_PAGE = r"""<!doctype html><html><head><title>e2e harness</title></head><body><script>
""" + COMMON_JS + r"""
(async () => {
  try {
    const calls = [];
    for (let i = 0; i < 24; i++)
      calls.push(host.invoke('async_echo', {value: {i: i, s: 'x' + i}, delayMs: (i * 7) % 40}));
    await report('asyncAnswers', await settle(within(Promise.all(calls), 60000)));
    await report('asyncFail', await settle(host.invoke('async_fail')));
    await report('syncOnUi', await settle(host.invoke('runs_on_ui_thread')));
    await report('asyncOnUi', await settle(host.invoke('async_runs_on_ui_thread')));
    const ticks = [];
    let allTicks;
    const done = new Promise(r => { allTicks = r; });
    await host.listen('worker-tick', p => { ticks.push(p); if (ticks.length === 200) allTicks(); });
    await host.invoke('emit_from_thread', {count: 200});
    await settle(within(done, 60000));
    await report('ticks', ticks);
    await report('harnessDone', true);
    await host.op('window', 'close');
  } catch (e) {
    report('exception', String(e && e.stack ? e.stack : e));
  }
})();
</script></body></html>
"""

PROBE_PAGE = r"""<!doctype html><html><head><title>e2e probe</title></head><body><script>
""" + COMMON_JS + r"""
(async () => {
  await report('probe.label', host.label);
  await report('probe.op', await settle(host.op('app', 'version')));
  await report('probe.emit', await settle(host.emit('e2e-ping', {})));
  await report('probe.listen', await settle(host.listen('e2e-ping', () => {}).then(() => 'listening')));
  await report('probe.command', await settle(host.invoke('set_beat_sensitivity', {sensitivity: 2})));
})();
</script></body></html>
"""


class Results:
    def __init__(self):
        self.values = {}
        self.control = ""
        self.cond = threading.Condition()

    def put(self, key, value):
        with self.cond:
            self.values[key] = value
            self.cond.notify_all()

    def wait_until(self, test, timeout):
        deadline = time.time() + timeout
        with self.cond:
            while not test(self.values) and time.time() < deadline:
                self.cond.wait(max(0.01, deadline - time.time()))
            return dict(self.values)

    def wait_for(self, keys, timeout):
        deadline = time.time() + timeout
        with self.cond:
            while not all(k in self.values for k in keys) and "exception" not in self.values:
                left = deadline - time.time()
                if left <= 0:
                    break
                self.cond.wait(left)
            return dict(self.values)


class Server:
    """The loopback server of the test pages; one for the whole run, so every scenario's pages
    share an origin (and therefore their stored data)."""

    def __init__(self):
        self.results = Results()
        self.httpd = start_server(self)

    def url(self, page):
        return f"http://127.0.0.1:{self.httpd.server_address[1]}/{page}"


def start_server(holder):
    pages = {"/main.html": MAIN_PAGE, "/hud.html": HUD_PAGE, "/probe.html": PROBE_PAGE, "/persist.html": PERSIST_PAGE,
             "/harness.html": HARNESS_PAGE}

    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def send(self, code, body, kind="text/plain"):
            data = body.encode()
            self.send_response(code)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(data)))
            self.send_header("Cache-Control", "no-store")
            self.send_header("Access-Control-Allow-Origin", "*")
            self.end_headers()
            self.wfile.write(data)

        def do_GET(self):
            if self.path in pages:
                self.send(200, pages[self.path], "text/html")
            elif self.path == "/control":
                self.send(200, holder.results.control)
            else:
                self.send(404, "not found")

        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
            message = json.loads(body)
            if message["key"] == "bigStarted" and getattr(holder, "truncate", None):
                os.truncate(holder.truncate, 1 << 20)
            holder.results.put(message["key"], message.get("value"))
            self.send(200, "")

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def install_tree(app, root):
    prefix = os.path.join(root, "prefix")
    os.makedirs(os.path.join(prefix, "bin"))
    shutil.copy2(app, os.path.join(prefix, "bin", "tavrilume-sivra"))
    res = os.path.join(prefix, "share", "tavrilume-sivra")
    os.makedirs(os.path.join(res, "media"))
    with open(os.path.join(res, "media", "clip.txt"), "w") as f:
        f.write("0123456789")
    with open(os.path.join(res, "media", "big.bin"), "wb") as f:
        f.truncate(BIG_FILE)  # sparse: costs no disk
    with open(os.path.join(prefix, "share", "secret.txt"), "w") as f:
        f.write("secret")
    shutil.copy2(os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "front_end", "media", "tiny.webm"),
                 os.path.join(res, "media", "tiny.webm"))
    os.symlink(os.path.join(res, "media", "clip.txt"), os.path.join(res, "inside-link.txt"))
    os.symlink("../secret.txt", os.path.join(res, "escape-link.txt"))
    return os.path.join(prefix, "bin", "tavrilume-sivra")


class Failures:
    def __init__(self):
        self.items = []

    def check(self, condition, what):
        if not condition:
            self.items.append(what)
            print("FAIL:", what, flush=True)

    def equal(self, actual, expected, what):
        self.check(actual == expected, f"{what}: expected {expected!r}, got {actual!r}")


def fake_openers(root):
    """Stand-ins for the desktop's opener and settings application: they record their
    arguments, one per line, in <root>/opened-<name>.txt."""
    folder = os.path.join(root, "fakebin")
    os.makedirs(folder, exist_ok=True)
    for name in ("xdg-open", "gnome-control-center"):
        path = os.path.join(folder, name)
        with open(path, "w") as f:
            f.write(f'#!/bin/sh\nfor a in "$@"; do echo "$a"; done >> "{root}/opened-{name}.txt"\n')
        os.chmod(path, 0o755)
    return folder


def read_lines(path, wait=30.0):
    deadline = time.time() + wait
    while not os.path.exists(path) and time.time() < deadline:
        time.sleep(0.05)
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return f.read().splitlines()


STARTED = []


def run_app(exe, root, extra_env):
    env = dict(os.environ)
    env["PATH"] = fake_openers(root) + os.pathsep + env.get("PATH", "/usr/bin:/bin")
    env["XDG_DATA_HOME"] = os.path.join(root, "data")
    env["XDG_CACHE_HOME"] = os.path.join(root, "cache")
    env.pop("SIVRA_DEV_SERVER", None)
    env.pop("SIVRA_PAGE_URL", None)
    env.update(extra_env)
    out = open(os.path.join(root, "stdout.txt"), "w")
    err = open(os.path.join(root, "stderr.txt"), "w")
    proc = subprocess.Popen([exe], env=env, stdout=out, stderr=err)
    STARTED.append(proc)
    return proc, out, err


def log_lines(path):
    with open(path, errors="replace") as f:
        return [l.rstrip("\n") for l in f if LINE.match(l.rstrip("\n"))]


def check_startup_and_shutdown(f, root, scenario):
    stdout_lines = log_lines(os.path.join(root, "stdout.txt"))
    log_file = os.path.join(root, "data", "com.tavrilume.sivra", "logs", "SIVRA by Tavrilume.log")
    f.check(os.path.isfile(log_file), f"{scenario}: log file {log_file} exists")
    file_lines = log_lines(log_file) if os.path.isfile(log_file) else []
    f.equal(file_lines, stdout_lines, f"{scenario}: log file holds the same lines as stdout")
    messages = [LINE.match(l).group(1, 2, 3) for l in stdout_lines]
    f.check(len(messages) >= 4, f"{scenario}: at least the start-up lines were written")
    if len(messages) >= 4:
        f.equal(messages[0], ("tavrilume_sivra", "INFO", "Tavrilume-Sivra starting up..."), f"{scenario}: first line")
        f.equal(messages[1], ("tavrilume_sivra", "INFO", "[Startup] Starting CDJ Bridge..."), f"{scenario}: second line")
        bridge = [m for m in messages if m[0] == "tavrilume_sivra" and m[2].startswith("[Startup] ") and
                  m[2] not in ("[Startup] Starting CDJ Bridge...", "[Startup] OSC Bridge available (user-enabled via settings)")]
        f.check(len(bridge) == 1 and (bridge[0][1] == "INFO" or bridge[0][2].startswith("[Startup] CDJ Bridge: ")),
                f"{scenario}: one CDJ bridge outcome line, got {bridge}")
        osc = ("tavrilume_sivra", "INFO", "[Startup] OSC Bridge available (user-enabled via settings)")
        f.check(osc in messages and messages.index(osc) > messages.index(bridge[0]) if bridge else False,
                f"{scenario}: OSC line after the bridge outcome")
    order = ["[Shutdown] Close requested, cleaning up...", "[Shutdown] Stopping NDI...",
             "[Shutdown] Cleanup complete, exiting..."]
    texts = [m[2] for m in messages if m[0] == "tavrilume_sivra"]
    positions = [texts.index(t) if t in texts else -1 for t in order]
    f.check(-1 not in positions and positions == sorted(positions),
            f"{scenario}: shutdown lines in order, positions {positions}")
    f.equal(texts.count("[Shutdown] Close requested, cleaning up..."), 1, f"{scenario}: one shutdown sequence")
    return texts


def wait_exit(proc, what, f):
    try:
        code = proc.wait(timeout=60)
    except subprocess.TimeoutExpired:
        proc.kill()
        code = proc.wait()
        f.check(False, f"{what}: the process did not exit")
    f.equal(code, 0, f"{what}: exit status")


def scenario_bridge(exe, root, f, server):
    results = server.results = Results()
    server.truncate = os.path.join(root, "prefix", "share", "tavrilume-sivra", "media", "big.bin")
    proc, out, err = run_app(exe, root, {"SIVRA_PAGE_URL": server.url("main.html")})
    keys = ["mainDone", "hud.op", "probe.command", "probe.listen"]
    values = results.wait_for(keys, TIMEOUT)
    with open(os.path.join(root, "results.json"), "w") as out_file:
        json.dump(values, out_file, indent=1)
    f.check("exception" not in values, f"bridge: page exception {values.get('exception')}")
    f.equal(values.get("hostPresent"), True, "bridge: window.__SIVRA_HOST__ exists")
    f.equal(values.get("label"), "main", "bridge: label of main")
    f.equal(values.get("version"), {"ok": "0.1.5"}, "bridge: app:version")
    f.equal(values.get("command"), {"ok": None}, "bridge: set_beat_sensitivity answers null")
    f.equal(values.get("commandMissingKey"),
            {"err": "command set_beat_sensitivity missing required key sensitivity"}, "bridge: missing key")
    f.equal(values.get("commandNotFound"), {"err": "command no_such_command not found"}, "bridge: unknown command")
    f.equal(values.get("event"), {"ok": '{"b":2,"a":1,"list":[1,"x"]}'}, "bridge: emitted event comes back in key order")
    f.equal(values.get("assetFile"), {"ok": {"status": 200, "text": "0123456789", "range": None}}, "asset: file")
    f.equal(values.get("assetRange"), {"ok": {"status": 206, "text": "2345", "range": "bytes 2-5/10"}}, "asset: range")
    f.equal(values.get("assetLinkIn"), {"ok": {"status": 200, "text": "0123456789", "range": None}}, "asset: inner link")
    f.equal((values.get("assetDotDot") or {}).get("ok", {}).get("status"), 403, "asset: ../ refused")
    f.equal((values.get("assetLinkOut") or {}).get("ok", {}).get("status"), 403, "asset: symlink escape refused")
    big = values.get("bigRead") or {}
    f.check(big.get("ended") is True and 0 < big.get("received", 0) < BIG_FILE,
            f"asset: a file cut short while served ends its body early: {big}, started with {values.get('bigStarted')}")
    f.equal(values.get("afterBig"), {"ok": "0.1.5"}, "asset: the application lives on after a truncated file")
    f.equal(values.get("deepRequest"), {"ok": {"ok": False, "value": "request is nested deeper than 128 levels"}},
            "bridge: a request nested too deep is refused with an answer")
    f.equal(values.get("deepPayload"), {"err": "event payload is nested deeper than 128 levels"},
            "bridge: an event payload nested too deep is refused")
    f.equal(values.get("createHud"), {"ok": None}, "windows: create hud answers null")
    f.equal(values.get("hudReady"), {"ok": {"from": "hud"}}, "windows: hud emits to main")
    f.equal(values.get("hud.label"), "hud", "windows: hud label")
    f.equal(values.get("hud.op"), {"ok": "0.1.5"}, "windows: hud may use host operations")
    f.equal(sorted(values.get("created") or []), ["hud", "probe"], "windows: created notifications")
    failed = values.get("failed") or []
    f.check(len(failed) == 1 and failed[0].get("label") == "hud" and "already exists" in failed[0].get("error", ""),
            f"windows: duplicate label reported as error, got {failed}")
    f.equal(values.get("innerSize"), {"ok": {"width": 1920, "height": 1080}}, "windows: inner size of main")
    f.equal(values.get("fullscreenBefore"), {"ok": False}, "windows: not fullscreen at start")
    f.equal(values.get("notGranted"), {"err": "operation shell:execute not allowed for window main"}, "shell execute not granted")
    f.equal(values.get("openRefused"),
            {"err": "shell open refused: file:///etc/passwd is not an allowed address"}, "shell open refuses file:")
    f.equal(values.get("probe.label"), "probe", "probe: label")
    f.equal(values.get("probe.op"), {"err": "operation app:version not allowed for window probe"}, "probe: op refused")
    f.equal(values.get("probe.emit"), {"err": "operation event:emit not allowed for window probe"}, "probe: emit refused")
    f.equal(values.get("probe.listen"), {"err": "operation event:listen not allowed for window probe"}, "probe: listen refused")
    f.equal(values.get("probe.command"), {"ok": None}, "probe: commands are open to every page")
    f.equal(values.get("stored"), {"ok": True}, "bridge: page stored its data")
    f.equal(values.get("openSettings"), {"ok": None}, "shell open: settings pane")
    f.equal(read_lines(os.path.join(root, "opened-gnome-control-center.txt")), ["privacy"],
            "shell open: the settings pane opens the privacy panel")
    f.equal(values.get("stillHere"), "/main.html", "shell open: a _blank link does not navigate the page")
    f.equal(read_lines(os.path.join(root, "opened-xdg-open.txt")), ["https://example.com/a?b=1&c=2"],
            "shell open: a _blank link goes to the desktop opener as one argument")
    f.equal(values.get("webgl2"), True, "web view: WebGL 2")
    f.equal(values.get("webgl2Worker"), {"ok": True}, "web view: WebGL 2 in a worker")
    f.equal(values.get("audioContext"), "running", "web view: audio plays without a gesture")
    f.check(values.get("userMedia") in ({"ok": "granted"}, {"ok": "NotFoundError"}, {"ok": "OverconstrainedError"}),
            f"web view: user media is not refused by permission: {values.get('userMedia')}")

    main_window = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(proc.pid), "--name", "^SIVRA by Tavrilume$"],
                                 capture_output=True, text=True).stdout.split()
    f.check(len(main_window) == 1, f"windows: main found by title, got {main_window}")
    if main_window:
        subprocess.run(["xdotool", "windowsize", main_window[0], "1280", "720"], check=False)
        resized = results.wait_until(lambda v: v.get("resize") == {"width": 1280, "height": 720}, 60)
        f.equal(resized.get("resize"), {"width": 1280, "height": 720}, "windows: a resize reaches the page")
    results.control = "close"  # the page now closes its own window
    wait_exit(proc, "bridge", f)
    out.close()
    err.close()
    texts = check_startup_and_shutdown(f, root, "bridge")
    f.check("[Shutdown] Closing window: hud" in texts and "[Shutdown] Closing window: probe" in texts,
            "bridge: closing main closes the other windows")
    f.check(any(t.endswith("Beat sensitivity set to: 1.5") for t in
                [LINE.match(l).group(3) for l in log_lines(os.path.join(root, "stdout.txt"))]),
            "bridge: the command ran in the core")


def scenario_persist(exe, root, f, server):
    """A second run on the same data folder finds what the first one stored."""
    for name in ("stdout.txt", "stderr.txt"):
        if os.path.exists(os.path.join(root, name)):
            os.rename(os.path.join(root, name), os.path.join(root, "first-" + name))
    results = server.results = Results()
    proc, out, err = run_app(exe, root, {"SIVRA_PAGE_URL": server.url("persist.html")})
    values = results.wait_for(["local", "indexed"], TIMEOUT)
    f.equal(values.get("local"), "kept", "persist: local storage survives a restart")
    f.equal(values.get("indexed"), {"ok": "kept"}, "persist: IndexedDB survives a restart")
    wait_exit(proc, "persist", f)
    out.close()
    err.close()


def scenario_harness(exe, root, f, server):
    """Async answers, failures inside commands and events from worker threads."""
    results = server.results = Results()
    proc, out, err = run_app(exe, root, {"SIVRA_PAGE_URL": server.url("harness.html")})
    values = results.wait_for(["harnessDone"], TIMEOUT)
    f.check("exception" not in values, f"harness: page exception {values.get('exception')}")
    f.equal(values.get("asyncAnswers"), {"ok": [{"i": i, "s": f"x{i}"} for i in range(24)]},
            "harness: every async call gets its own answer")
    f.equal(values.get("asyncFail"), {"err": "command async_fail failed: boom"}, "harness: a failing command rejects")
    f.equal(values.get("syncOnUi"), {"ok": True}, "harness: sync commands run on the UI thread")
    f.equal(values.get("asyncOnUi"), {"ok": False}, "harness: async commands run on the runtime")
    f.equal(values.get("ticks"), [{"i": i, "x": 1.0} for i in range(200)],
            "harness: events from a worker thread arrive whole and in order")
    wait_exit(proc, "harness", f)
    out.close()
    err.close()


def scenario_media(exe, root, f, server):
    """Videos of the embedded front end and of the resource folder play and can feed WebGL."""
    results = server.results = Results()
    res = os.path.join(root, "prefix", "share", "tavrilume-sivra")
    query = urllib.parse.urlencode({"report": server.url("result"), "asset": os.path.join(res, "media", "tiny.webm")})
    proc, out, err = run_app(exe, root, {"SIVRA_PAGE_URL": "sivra://localhost/video.html?" + query})
    values = results.wait_for(["embeddedVideo", "assetVideo", "markupVideo"], TIMEOUT)
    expected = {"started": True, "width": 64, "texture": "ok", "error": None}
    f.equal(values.get("embeddedVideo"), expected, "media: embedded video plays and feeds WebGL")
    f.equal(values.get("assetVideo"), expected, "media: resource-folder video plays and feeds WebGL")
    f.equal(values.get("markupVideo"), {**expected, "texture": "SecurityError"},
            "media: a <source> in markup plays (without crossorigin the page gets no WebGL use)")
    wait_exit(proc, "media", f)
    out.close()
    err.close()


def scenario_embedded(exe, root, f, screenshot):
    proc, out, err = run_app(exe, root, {})
    ids = []
    deadline = time.time() + TIMEOUT
    while not ids and time.time() < deadline and proc.poll() is None:
        found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(proc.pid), "--name",
                                "^SIVRA by Tavrilume$"], capture_output=True, text=True)
        ids = found.stdout.split()
        if not ids:
            time.sleep(0.2)
    f.check(len(ids) == 1, f"embedded: one window titled 'SIVRA by Tavrilume', got {ids}")
    if ids:
        geometry = subprocess.run(["xdotool", "getwindowgeometry", ids[0]], capture_output=True, text=True).stdout
        f.check("Geometry: 1920x1080" in geometry, f"embedded: window is 1920x1080: {geometry.strip()}")
    if screenshot:
        time.sleep(3)  # a picture for a person to look at: let the page paint
        subprocess.run(["import", "-window", "root", screenshot], check=False)
    proc.send_signal(signal.SIGTERM)
    wait_exit(proc, "embedded+SIGTERM", f)
    out.close()
    err.close()
    check_startup_and_shutdown(f, root, "embedded+SIGTERM")


def main():
    args = sys.argv[1:]
    if not args:
        print(__doc__)
        return 2
    if not os.environ.get("DISPLAY"):
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1920x1200x24 -noreset", sys.executable, __file__] + args)
    app = os.path.abspath(args[0])
    keep = "--keep" in args
    screenshot = args[args.index("--screenshot") + 1] if "--screenshot" in args else None
    harness = os.path.abspath(args[args.index("--harness") + 1]) if "--harness" in args else None
    f = Failures()
    base = tempfile.mkdtemp(prefix="sivra-e2e-")
    server = Server()
    # An X server resets when its last client leaves, and a client that connects during the
    # reset is refused: keep one connection open between the application's runs.
    holder = subprocess.Popen(["xprop", "-root", "-spy"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        root = os.path.join(base, "bridge")
        os.makedirs(root)
        exe = install_tree(app, root)
        scenario_bridge(exe, root, f, server)
        scenario_persist(exe, root, f, server)
        if harness:
            root = os.path.join(base, "harness")
            os.makedirs(root)
            exe = install_tree(harness, root)
            scenario_harness(exe, root, f, server)
            scenario_media(exe, root, f, server)
        root = os.path.join(base, "embedded")
        os.makedirs(root)
        scenario_embedded(install_tree(app, root), root, f, screenshot)
    finally:
        holder.kill()
        holder.wait()
        server.httpd.shutdown()
        for proc in STARTED:  # only what this test started, and only if it is still running
            if proc.poll() is None:
                f.check(False, f"process {proc.pid} was still running at the end")
                proc.kill()
                proc.wait()
        if keep or f.items:
            print("test folder kept:", base)
        else:
            shutil.rmtree(base, ignore_errors=True)
    if f.items:
        print(f"{len(f.items)} check(s) failed")
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
