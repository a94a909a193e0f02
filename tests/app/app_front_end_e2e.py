#!/usr/bin/env python3
"""The front end inside the real application (WebKitGTK under X, PulseAudio): what a user
meets across restarts.

The built front end (dist/) is served on a loopback HTTP server with a small probe script put
in front of the application's own scripts, and shown in the application through
SIVRA_PAGE_URL, so the page keeps the host bridge, the native audio capture, the asset
protocol and the close sequence. The probe follows a plan the test hands it per run (seed the
remembered device, press "Start My Visuals", press keys, step through the videos) and reports
what the page shows. Storage lives in a data folder kept across the runs of one case.

    app_front_end_e2e.py <tavrilume-sivra> <repository root> <case>

Cases:
  missing-device  a PulseAudio source is remembered in one run and removed before the next:
                  the next start forgets it with a notice and starts system audio
  close-flush     a setting changed right before the window is closed (as a window manager
                  closes it) is there after a restart
  odd-names       a library whose names hold "#", "?", "%", spaces and letters beyond ASCII:
                  every video is fetched through the asset protocol and decodes
"""
import ctypes
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import unquote, urlsplit

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from app_harness import ensure_display, fail, fit_window, test_audio_ready  # noqa: E402

TITLE = "SIVRA by Tavrilume"

PROBE_JS = r"""
(function () {
  'use strict';
  var plan = {};
  try {
    var req = new XMLHttpRequest();
    req.open('GET', '/__probe/plan', false);
    req.send();
    plan = JSON.parse(req.responseText);
  } catch (e) { /* no plan: only report */ }
  function report(key, value) {
    return fetch('/__probe/report/' + key, { method: 'POST', body: JSON.stringify(value) }).catch(function () {});
  }
  if (plan.seedDevice) localStorage.setItem('sivra-last-audio-device', plan.seedDevice);
  var alerts = [];
  window.alert = function (text) { alerts.push(String(text)); };

  if (plan.noWebCodecs) {
    delete window.VideoDecoder;
    delete window.VideoFrame;
    delete window.EncodedVideoChunk;
  }
  // Media elements the page makes (the player falls back to one without WebCodecs).
  var elements = [];
  var realCreate = document.createElement.bind(document);
  document.createElement = function (tag, options) {
    var el = realCreate(tag, options);
    if (String(tag).toLowerCase() === 'video') elements.push(el);
    return el;
  };
  function libraryElements() {
    return elements.filter(function (v) { return /video-library/.test(decodeURIComponent(v.src || '')); });
  }
  function newestSource() {
    var list = libraryElements();
    return list.length > 0 ? list[list.length - 1].src : null;
  }
  var decoded = 0;
  if (window.VideoDecoder) {
    var Real = window.VideoDecoder;
    window.VideoDecoder = class extends Real {
      constructor(init) {
        super(Object.assign({}, init, { output: function (frame) { decoded++; init.output(frame); } }));
      }
    };
  }
  var fetched = [];
  var realFetch = window.fetch.bind(window);
  window.fetch = function (input, init) {
    var url = typeof input === 'string' ? input : input.url;
    var p = realFetch(input, init);
    if (/\.(mp4|webm|mov)$/i.test(url)) {
      var entry = { url: url, status: 0 };
      fetched.push(entry);
      p.then(function (r) { entry.status = r.status; }, function (e) { entry.status = -1; entry.error = String(e); });
    }
    return p;
  };

  function root() { return document.querySelector('#root > div'); }
  function state() {
    var r = root();
    var toast = document.querySelector('[role="status"]');
    return {
      paramsLoaded: !!r && r.getAttribute('data-params-loaded') === 'true',
      theme: r ? r.getAttribute('data-theme') : null,
      cover: !!document.querySelector('[data-testid="cover"]'),
      toast: toast ? toast.textContent : null,
      storedDevice: localStorage.getItem('sivra-last-audio-device'),
      alerts: alerts.slice(),
      decoded: decoded,
      fetched: fetched.slice()
    };
  }
  var sleep = function (ms) { return new Promise(function (r) { setTimeout(r, ms); }); };
  async function until(test, ms) {
    var end = Date.now() + ms;
    while (Date.now() < end) { if (test()) return true; await sleep(50); }
    return false;
  }
  function key(name) { window.dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true })); }

  var toasts = [];
  new MutationObserver(function () {
    var t = document.querySelector('[role="status"]');
    if (t && toasts[toasts.length - 1] !== t.textContent) toasts.push(t.textContent);
  }).observe(document, { subtree: true, childList: true, characterData: true });

  async function run() {
    await until(function () { return state().paramsLoaded; }, 60000);
    report('loaded', state());
    if (plan.pressStart) {
      await until(function () { return !!findStart(); }, 60000);
      var button = findStart();
      if (button) button.click();
      await until(function () { return !state().cover || alerts.length > 0; }, 60000);
      // A notice the plan expects comes once the start has looked at the devices.
      await until(function () { return !plan.expectNotice || toasts.length > 0; }, 30000);
      var s = state();
      s.toasts = toasts.slice();
      report('started', s);
    }
    if (plan.themeKey) {
      key(plan.themeKey);
      await until(function () { return state().theme === plan.expectTheme; }, 30000);
      report('changed', state());
    }
    if (plan.stepFast) {
      // As fast as a held key repeats: no waiting for any load.
      await until(function () { return fetched.length > 0; }, 45000);
      await sleep(2000);
      report('stepping', {});
      for (var k = 0; k < plan.stepFast; k++) {
        key('ArrowDown');
        await sleep(plan.repeatMs || 33);
      }
      report('released', state());
      await sleep(5000);
      report('rested', state());
      return;
    }
    if (plan.stepVideos && plan.noWebCodecs) {
      var shownElements = [];
      await until(function () { return libraryElements().length > 0; }, 45000);
      for (var j = 0; j < plan.stepVideos; j++) {
        if (j > 0) {
          // The player may load the next clip into an element it made before.
          var previous = newestSource();
          key('ArrowDown');
          await until(function () { return newestSource() !== previous; }, 30000);
        }
        var list = libraryElements();
        var el = list[list.length - 1];
        var playing = await until(function () { return el && (el.readyState >= 2 || el.error); }, 45000);
        shownElements.push({ url: el ? el.src : null, readyState: el ? el.readyState : -1,
                             error: el && el.error ? el.error.code : null, shown: playing && !!el && !el.error });
      }
      report('stepped', { steps: shownElements, alerts: alerts });
      return;
    }
    if (plan.stepVideos) {
      var steps = [];
      await until(function () { return fetched.length > 0; }, 45000);
      for (var i = 0; i < plan.stepVideos; i++) {
        if (i > 0) {
          var count = fetched.length;
          key('ArrowDown');
          await until(function () { return fetched.length > count; }, 30000);
        }
        var last = fetched[fetched.length - 1];
        var before = decoded;
        var shown = await until(function () { return decoded > before + 5; }, 45000);
        steps.push({ url: last ? last.url : null, status: last ? last.status : null, error: last ? last.error : null,
                     pictures: decoded - before, shown: shown });
      }
      report('stepped', { steps: steps, alerts: alerts });
    }
  }
  function findStart() {
    return Array.from(document.querySelectorAll('button')).find(function (b) {
      return /Start My Visuals/.test(b.textContent || '');
    });
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', run); else run();
})();
"""


class Probe:
    """Loopback server of dist/ with the probe in front of the page's scripts."""

    def __init__(self, dist):
        self.dist = dist
        self.plan = {}
        self.reports = {}
        self.cond = threading.Condition()
        probe = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def reply(self, status, body, kind):
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                path = self.path.split("?")[0]
                if path == "/__probe/plan":
                    return self.reply(200, json.dumps(probe.plan).encode(), "application/json")
                if path == "/__probe.js":
                    return self.reply(200, PROBE_JS.encode(), "text/javascript")
                if path in ("/", "/index.html"):
                    page = open(os.path.join(probe.dist, "index.html"), encoding="utf-8").read()
                    page = page.replace("<head>", '<head><script src="/__probe.js"></script>', 1)
                    return self.reply(200, page.encode(), "text/html; charset=utf-8")
                file = os.path.realpath(os.path.join(probe.dist, path.lstrip("/")))
                if not file.startswith(os.path.realpath(probe.dist) + os.sep) or not os.path.isfile(file):
                    return self.reply(404, b"not found", "text/plain")
                kinds = {".js": "text/javascript", ".css": "text/css", ".html": "text/html", ".json": "application/json",
                         ".png": "image/png", ".svg": "image/svg+xml", ".woff2": "font/woff2", ".mp4": "video/mp4",
                         ".webm": "video/webm", ".glb": "model/gltf-binary", ".ico": "image/x-icon"}
                kind = kinds.get(os.path.splitext(file)[1], "application/octet-stream")
                return self.reply(200, open(file, "rb").read(), kind)

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
                if self.path.startswith("/__probe/report/"):
                    with probe.cond:
                        probe.reports[self.path.rsplit("/", 1)[1]] = json.loads(body or b"null")
                        probe.cond.notify_all()
                self.reply(204, b"", "text/plain")

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/index.html"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def new_run(self, plan):
        with self.cond:
            self.plan = plan
            self.reports = {}

    def wait(self, key, timeout):
        with self.cond:
            self.cond.wait_for(lambda: key in self.reports, timeout)
            return self.reports.get(key)

    def close(self):
        self.server.shutdown()


class App:
    """One run of the application with the given data folder."""

    def __init__(self, exe, work, data, url, name):
        self.log_path = os.path.join(work, f"{name}.log")
        self.log = open(self.log_path, "w")
        env = dict(os.environ, XDG_DATA_HOME=data, SIVRA_PAGE_URL=url)
        self.proc = subprocess.Popen([exe], cwd=work, env=env, stdout=self.log, stderr=subprocess.STDOUT)
        fit_window(self.proc.pid)

    def text(self):
        return open(self.log_path, errors="replace").read()

    def wait_for_line(self, lines, timeout):
        end = time.time() + timeout
        while time.time() < end:
            if any(line in self.text() for line in lines):
                return True
            time.sleep(0.2)
        return False

    def window(self, timeout=30):
        end = time.time() + timeout
        while time.time() < end:
            out = subprocess.run(["xdotool", "search", "--name", f"^{TITLE}$"], capture_output=True, text=True).stdout
            if out.split():
                return int(out.split()[0])
            time.sleep(0.2)
        fail("the main window never appeared")

    def close(self, timeout=60):
        """Closes the window the way a window manager's close button does and waits for the
        application to finish its close sequence and exit by itself; its exit status."""
        send_wm_delete(self.window())
        try:
            code = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            fail("the application did not exit after its window was closed:\n" + self.text()[-2000:])
        finally:
            self.log.close()
        return code


def send_wm_delete(window):
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):  # XEvent is 24 longs
        _fields_ = [("message", ClientMessage), ("pad", ctypes.c_long * 24)]

    display = x11.XOpenDisplay(None)
    if not display:
        fail("cannot open the X display")
    event = Event()
    event.message.type = 33  # ClientMessage
    event.message.window = window
    event.message.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.message.format = 32
    event.message.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.message.data[1] = 0  # CurrentTime
    x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)


def pactl(*args):
    return subprocess.run(["pactl", *args], capture_output=True, text=True)


def case_missing_device(exe, work, probe):
    data = os.path.join(work, "data")
    tag = f"{os.getpid()}_{int(time.time())}"
    description = f"Fefix_USB_Interface_{tag}"
    loaded = pactl("load-module", "module-null-source", f"source_name=fefix_usb_{tag}", f"description={description}",
                   "rate=48000")
    if loaded.returncode != 0:
        fail("could not make the test source: " + loaded.stderr)
    module = loaded.stdout.strip()
    try:
        # Run 1: the interface is there and is the remembered choice.
        probe.new_run({"seedDevice": description, "pressStart": True})
        app = App(exe, work, data, probe.url, "run1")
        started = probe.wait("started", 120)
        if not started:
            fail("run 1: the start never finished")
        if started["alerts"] or started["cover"]:
            fail(f"run 1: the remembered device did not start: {started}")
        if not app.wait_for_line(["Audio capture started successfully"], 60):
            fail("run 1: no device capture started:\n" + app.text()[-2000:])
        app.close()

        # The interface is unplugged between the runs.
        pactl("unload-module", module)
        module = None
        listed = pactl("list", "short", "sources").stdout
        if description in listed:
            fail("the test source is still listed")

        # Run 2: pressing start must not lock the user out.
        probe.new_run({"pressStart": True, "expectNotice": True})
        app = App(exe, work, data, probe.url, "run2")
        started = probe.wait("started", 120)
        if not started:
            fail("run 2: the start never finished")
        print(f"run 2: {json.dumps({k: started[k] for k in ('cover', 'alerts', 'toasts', 'storedDevice')})}", flush=True)
        if started["alerts"]:
            fail(f"run 2: an alert blocked the start: {started['alerts']}")
        if started["cover"]:
            fail("run 2: the start screen is still up")
        notice = f"Audio device '{description}' not found: using System Audio"
        if notice not in started["toasts"]:
            fail(f"run 2: no notice naming the missing device, notices {started['toasts']}")
        if started["storedDevice"] is not None:
            fail(f"run 2: the missing device is still remembered: {started['storedDevice']}")
        if not app.wait_for_line(["System audio capture started successfully"], 60):
            fail("run 2: system audio did not start:\n" + app.text()[-2000:])
        app.close()
    finally:
        if module:
            pactl("unload-module", module)


def case_close_flush(exe, work, probe):
    data = os.path.join(work, "data")
    probe.new_run({"themeKey": "4", "expectTheme": "tunnel"})
    app = App(exe, work, data, probe.url, "run1")
    changed = probe.wait("changed", 120)
    if not changed or changed["theme"] != "tunnel":
        app.close()
        fail(f"run 1: the key did not change the theme: {changed}")
    # Closed as soon as the page shows the change: inside the delay the page waits before it
    # saves, so only the close sequence can keep it.
    closed_at = time.time()
    code = app.close()
    print(f"run 1: window closed {time.time() - closed_at:.2f} s after the request, exit {code}", flush=True)
    if code != 0:
        fail(f"run 1: exit status {code}")
    if "[Shutdown] Close requested, cleaning up..." not in app.text():
        fail("run 1: the close sequence did not run:\n" + app.text()[-2000:])

    probe.new_run({})
    app = App(exe, work, data, probe.url, "run2")
    loaded = probe.wait("loaded", 120)
    app.close()
    if not loaded or not loaded["paramsLoaded"]:
        fail("run 2: the settings never loaded")
    print(f"run 2: theme {loaded['theme']}", flush=True)
    if loaded["theme"] != "tunnel":
        fail(f"the change made just before closing was lost: theme {loaded['theme']}")


def case_odd_names(exe, work, probe, repo):
    # An installed layout: <prefix>/bin/tavrilume-sivra finds its resources in <prefix>/share.
    prefix = os.path.join(work, "prefix")
    library = os.path.join(prefix, "share", "tavrilume-sivra", "_up_", "video-library")
    os.makedirs(os.path.join(prefix, "bin"))
    installed = os.path.join(prefix, "bin", "tavrilume-sivra")
    shutil.copy2(exe, installed)
    subprocess.run(["bash", os.path.join(repo, "web", "tests", "e2e", "fixtures", "make-odd-names-library.sh"), library],
                   check=True)
    names = json.load(open(os.path.join(library, "manifest.json"), encoding="utf-8"))

    # The WebCodecs player fetches through the asset protocol; without WebCodecs a media
    # element plays the file from the loopback media server. Videos wait while the start cover
    # hides the scene, so each run starts the visuals first.
    for run, plan in (("webcodecs", {"pressStart": True, "stepVideos": len(names)}),
                      ("element", {"pressStart": True, "stepVideos": len(names), "noWebCodecs": True})):
        probe.new_run(plan)
        app = App(installed, work, os.path.join(work, "data"), probe.url, run)
        stepped = probe.wait("stepped", 300)
        app.close()
        if not stepped:
            fail(f"{run}: the steps through the library never finished:\n" + app.text()[-2000:])
        seen = set()
        for step in stepped["steps"]:
            url = step["url"] or ""
            name = unquote(urlsplit(url).path).split("/_up_/video-library/", 1)[-1]
            print(f"{run}: {name!r} {json.dumps({k: v for k, v in step.items() if k != 'url'})}", flush=True)
            if not step["shown"] or step.get("status", 200) != 200:
                fail(f"{run}: {name!r} did not play: {step}")
            if urlsplit(url).query or urlsplit(url).fragment:
                fail(f"{run}: part of the name became a query or fragment: {url}")
            seen.add(name)
        if seen != set(names):
            fail(f"{run}: played {sorted(seen)}, library {sorted(names)}")
        if stepped["alerts"]:
            fail(f"{run}: alerts: {stepped['alerts']}")


def main():
    exe, repo, case = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
    ensure_display("1280x720")
    if not test_audio_ready(repo):
        print("SKIP: no PulseAudio installed")
        return 0
    dist = os.path.join(repo, "dist")
    if not os.path.isfile(os.path.join(dist, "index.html")):
        fail("no built front end in dist/")
    work = tempfile.mkdtemp(prefix=f"sivra-app-{case}-")
    probe = Probe(dist)
    try:
        if case == "missing-device":
            case_missing_device(exe, work, probe)
        elif case == "close-flush":
            case_close_flush(exe, work, probe)
        elif case == "odd-names":
            case_odd_names(exe, work, probe, repo)
        else:
            fail(f"unknown case {case}")
        print("PASS", flush=True)
        return 0
    finally:
        probe.close()
        if os.environ.get("SIVRA_KEEP_TEST_FILES") != "1":
            shutil.rmtree(work, ignore_errors=True)
        else:
            print(f"files kept in {work}")


if __name__ == "__main__":
    sys.exit(main())
