#!/usr/bin/env python3
"""The video outputs inside the real application (WebKitGTK under X), with the stand-in NDI runtime.

Builds the test pages and shows the outputs page (web/tests/e2e/harness/outputs.html) in
build/bin/tavrilume-sivra through SIVRA_PAGE_URL, served on 127.0.0.1:3000 (the development
server's origin, which the frame server lets in in development mode) together with the built
front end (dist/), whose hud.html gets a probe script.
The page runs two scenarios and posts their results:

  frames: the output client starts the application's own frame server, captures a fixed WebGL
          picture and sends UYVY frames; what the stand-in runtime received, decoded back, must
          match the canvas; the overlay title must show; switching off stops the frames.
  hud:    toggleHud opens the window labelled hud (the probe in hud.html reports its label, the
          waiting text before the first frame, the frames it drew, and a deck title holding
          markup shown as text), then the HUD closes itself; the page's state resets without a
          notice.

    app_outputs_e2e.py <tavrilume-sivra> <repository root> [--screenshots DIR] [--bench]

With --bench it runs the benchmark scenario instead (default scene at 1280x720 and 1920x1080,
the test pattern at 1920x1080) and prints the figures. Needs ports 9900 and 3000: run it inside scripts/isolated-run.sh when
other tests share the machine.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
from functools import partial
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from app_harness import ensure_display, fail, fit_window  # noqa: E402
from harness_page import PageError, test_pages  # noqa: E402

TIMEOUT = 150
PAGE = "/__harness/tests/e2e/harness/outputs.html"

# Runs before the HUD page's own scripts: its listeners are the host's first, so they see each
# signal (a frame or an overlay) before the page does, and the observer notes what the waiting
# text showed when the page first hid it.
HUD_FIRST = r"""
(function () {
  var seen = { signals: 0, frames: 0, frameSize: null, hiddenAfterSignals: null, textWhenHidden: null };
  window.__hudFirst = seen;
  var host = window.__SIVRA_HOST__;
  if (host) {
    host.listen('hud-frame', function (p) { seen.signals++; seen.frames++; seen.frameSize = [p.width, p.height]; });
    host.listen('hud-overlay', function () { seen.signals++; });
  }
  new MutationObserver(function () {
    var el = document.getElementById('no-signal');
    if (seen.hiddenAfterSignals === null && el && el.classList.contains('gone')) {
      seen.hiddenAfterSignals = seen.signals;
      seen.textWhenHidden = el.textContent;
    }
  }).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ['class'] });
})();
"""

HUD_PROBE = r"""
const host = window.__SIVRA_HOST__;
const first = window.__hudFirst;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const post = (key, value) => fetch('/result?key=' + key, {method: 'POST', body: JSON.stringify(value)});
const el = (id) => document.getElementById(id);
const until = async (test, ms) => {
  for (const end = performance.now() + ms; !test() && performance.now() < end;) await sleep(100);
};
const display = el('display');
const centre = () => display.width > 0 ? Array.from(display.getContext('2d').getImageData(display.width >> 1, display.height >> 1, 1, 1).data) : [0, 0, 0, 0];
(async () => {
  await until(() => first.frames >= 10, 60000);
  await until(() => Math.max(...centre().slice(0, 3)) >= 20, 30000); // the picture drawn
  const noSignal = el('no-signal');
  await post('hudProbe', {
    label: host ? host.label : null, title: document.title,
    waitingShown: first.hiddenAfterSignals !== 0, waitingText: first.textWhenHidden ?? noSignal.textContent,
    frames: first.frames, frameSize: first.frameSize, display: [display.width, display.height], centre: centre(),
    waitingHidden: noSignal.classList.contains('gone'), trackTitle: el('track-title').textContent,
    videoName: el('video-name').textContent, gain: el('gain').textContent,
    imgCount: document.querySelectorAll('img').length, pwned: window.__pwned === undefined ? null : window.__pwned});
  while ((await (await fetch('/control')).text()) !== 'close') await sleep(100);
  await host.op('window', 'close');
})();
"""


class Handler(SimpleHTTPRequestHandler):
    pages = None
    dist = None
    frame_file = None
    results = {}
    control = "wait"
    changed = threading.Condition()

    def do_POST(self):  # noqa: N802 (the standard library's name)
        url = urllib.parse.urlparse(self.path)
        if url.path != "/result":
            self.send_error(404)
            return
        key = urllib.parse.parse_qs(url.query).get("key", ["?"])[0]
        length = min(int(self.headers.get("Content-Length", "0")), 1 << 22)
        body = self.rfile.read(length).decode("utf-8", "replace")
        with Handler.changed:
            Handler.results[key] = json.loads(body)
            Handler.changed.notify_all()
        self.send_response(204)
        self.end_headers()

    def do_GET(self):  # noqa: N802
        path = urllib.parse.urlparse(self.path).path
        if path == "/ndi-frame":
            try:
                with open(Handler.frame_file, "rb") as f:
                    self.reply(200, f.read(), "application/octet-stream")
            except OSError:
                self.send_error(404)
            return
        if path == "/control":
            self.reply(200, Handler.control.encode(), "text/plain")
            return
        if path == "/__probe/hud-probe.js":
            self.reply(200, HUD_PROBE.encode(), "text/javascript")
            return
        if path == "/__probe/hud-first.js":
            self.reply(200, HUD_FIRST.encode(), "text/javascript")
            return
        if path == "/hud.html":
            with open(os.path.join(Handler.dist, "hud.html"), encoding="utf-8") as f:
                page = f.read()
            page = page.replace("<head>", '<head><script src="/__probe/hud-first.js"></script>', 1)
            page = page.replace("</body>", '<script type="module" src="/__probe/hud-probe.js"></script></body>')
            self.reply(200, page.encode(), "text/html; charset=utf-8")
            return
        super().do_GET()

    def reply(self, status, body, kind):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def translate_path(self, path):
        path = path.split("?", 1)[0]
        prefix = "/__harness/"
        if path.startswith(prefix):
            return os.path.join(Handler.pages, *[p for p in path[len(prefix):].split("/") if p not in ("", "..")])
        return os.path.join(Handler.dist, *[p for p in path.split("/") if p not in ("", "..")])

    def log_message(self, *args):
        pass


def wait_for(keys, timeout):
    deadline = time.time() + timeout
    with Handler.changed:
        while not all(k in Handler.results for k in keys):
            left = deadline - time.time()
            if left <= 0:
                return False
            Handler.changed.wait(left)
    return True


def hud_window():
    out = subprocess.run(["xdotool", "search", "--name", "^Tavrilume HUD$"], capture_output=True, text=True)
    ids = out.stdout.split()
    if not ids:
        return None, None
    geometry = subprocess.run(["xdotool", "getwindowgeometry", ids[0]], capture_output=True, text=True).stdout
    size = None
    for line in geometry.splitlines():
        if "Geometry:" in line:
            w, h = line.split("Geometry:")[1].strip().split("x")
            size = (int(w), int(h))
    return ids[0], size


def run_app(app, work, url, frame_file, bench=False):
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data"), SIVRA_PAGE_URL=url, SIVRA_DEV_SERVER="1",
               NDI_RUNTIME_DIR_V6=os.path.join(os.path.dirname(os.path.dirname(app)), "tests", "ndi", "fake_ndi_runtime"),
               FAKE_NDI_FRAME_FILE=frame_file)
    if bench:
        # The stand-in's copies and its frame file would be work a real runtime does not do, on
        # the cores the benchmark measures; the count of frames is all it needs.
        env.update(FAKE_NDI_KEEP="0", FAKE_NDI_FRAME_FILE_PIXELS="0")
    log_path = os.path.join(work, "app.log")
    log = open(log_path, "w")
    proc = subprocess.Popen([app], cwd=work, env=env, stdout=log, stderr=subprocess.STDOUT)
    fit_window(proc.pid)
    return proc, log, log_path


def check_frames(r):
    bad = []
    plain = r["plain"]
    if [plain["fourcc"], plain["width"], plain["height"], plain["stride"]] != ["UYVY", 640, 360, 1280]:
        bad.append(f"frame format {plain}")
    if not (plain["error"]["mean"] < 3 and plain["error"]["p99"] <= 8):
        bad.append(f"decoded frame differs from the canvas: {plain['error']}")
    if plain["titlePixels"] != 0:
        bad.append("bright title pixels before any overlay was set")
    if r["overlay"]["titlePixels"] <= 200:
        bad.append(f"the overlay title is not in the frame ({r['overlay']['titlePixels']} pixels)")
    stopped = r["stopped"]
    if stopped["readBacksAfterOff"] != 0:
        bad.append("the canvas was read back after output was switched off")
    if not stopped["settled"]:
        bad.append(f"frames kept arriving after output was switched off ({stopped['framesAfterOff']} so far)")
    if r["status"]["ndiAvailable"] is not True or r["status"]["sourceName"] != "Tavrilume-SIVRA":
        bad.append(f"status {r['status']}")
    return bad


def check_hud(probe, main, size):
    bad = []
    markup = '<img src=x onerror="window.__pwned=1">Night Drive'
    if probe["label"] != "hud" or probe["title"] != "Tavrilume HUD":
        bad.append(f"HUD window label/title {probe['label']!r}/{probe['title']!r}")
    if not probe["waitingShown"] or probe["waitingText"] != "Waiting for signal from main window...":
        bad.append(f"no waiting text before the first frame: {probe}")
    if probe["frames"] < 10 or probe["frameSize"] != [427, 240] or probe["display"] != [427, 240]:
        bad.append(f"frames: {probe['frames']} of {probe['frameSize']}, display {probe['display']}")
    if not probe["waitingHidden"]:
        bad.append("the waiting text stayed after frames arrived")
    if max(probe["centre"][:3]) < 20:
        bad.append(f"the HUD picture is black at its centre: {probe['centre']}")
    if probe["trackTitle"] != markup.upper() or probe["imgCount"] != 0 or probe["pwned"] is not None:
        bad.append(f"deck title not shown as text: {probe['trackTitle']!r}, {probe['imgCount']} img, pwned {probe['pwned']}")
    if probe["videoName"] != "VIDEO: Ocean Drive" or probe["gain"] != "GAIN 1.25":
        bad.append(f"overlay texts {probe['videoName']!r} {probe['gain']!r}")
    if main["noticesWhenOpen"] != ["HUD: Opened"]:
        bad.append(f"notices on opening: {main['noticesWhenOpen']}")
    if main["noticesAfterOwnClose"] != ["HUD: Opened"] or main["hudOpenAfter"] is not False:
        bad.append(f"after the HUD closed itself: {main}")
    if size is None or abs(size[0] - 711) > 2 or abs(size[1] - 400) > 2:
        bad.append(f"HUD window size {size}, expected 711x400")
    return bad


def main():
    app, repo = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    shots = sys.argv[sys.argv.index("--screenshots") + 1] if "--screenshots" in sys.argv else None
    bench = "--bench" in sys.argv
    ensure_display()
    work = tempfile.mkdtemp(prefix="sivra-app-outputs-")
    try:
        pages = test_pages(repo, work)
    except PageError as e:
        fail(str(e))
    Handler.pages, Handler.dist = pages, os.path.join(repo, "dist")
    Handler.frame_file = os.path.join(work, "frame.bin")
    try:
        server = ThreadingHTTPServer(("127.0.0.1", 3000), partial(Handler, directory=pages))
    except OSError as e:
        fail(f"port 3000 is taken ({e}); run inside scripts/isolated-run.sh")
    threading.Thread(target=server.serve_forever, daemon=True).start()
    procs = []
    try:
        if bench:
            # The default scene at both sizes; then the cheap test pattern at 1080p, where the
            # worker's own time is not crowded out by rendering.
            for w, h, scene in ((1280, 720, "default"), (1920, 1080, "default"), (1920, 1080, "pattern")):
                Handler.results.clear()
                if os.path.exists(Handler.frame_file):
                    os.remove(Handler.frame_file)
                url = f"http://127.0.0.1:3000{PAGE}?w={w}&h={h}&scene={scene}&auto=bench,convert&report=/result"
                proc, log, log_path = run_app(app, work, url, Handler.frame_file, bench=True)
                procs.append((proc, log))
                subprocess.run(["xdotool", "search", "--sync", "--name", "^SIVRA by Tavrilume$", "windowsize", "%@", str(w), str(h)],
                               timeout=30, capture_output=True)
                if not wait_for(["bench", "convert"], 180):
                    fail("no benchmark result; log:\n" + open(log_path, errors="replace").read()[-3000:])
                print(json.dumps(dict(Handler.results["bench"], scene=scene)), flush=True)
                if h == 1080 and scene == "default":
                    print(json.dumps(Handler.results["convert"]), flush=True)
                proc.terminate()
                proc.wait(timeout=20)
            return 0

        url = f"http://127.0.0.1:3000{PAGE}?w=640&h=360&auto=frames,hud&report=/result"
        proc, log, log_path = run_app(app, work, url, Handler.frame_file)
        procs.append((proc, log))
        if not wait_for(["frames"], TIMEOUT):
            fail("the page reported no frames result; log:\n" + open(log_path, errors="replace").read()[-3000:])
        frames = Handler.results["frames"]
        if "error" in frames:
            fail("frames scenario: " + frames["error"] + "\nlog:\n" + open(log_path, errors="replace").read()[-3000:])
        print("frames: " + json.dumps(frames["ok"]), flush=True)
        problems = check_frames(frames["ok"])

        if not wait_for(["hudProbe"], TIMEOUT):
            fail(f"the HUD page reported nothing; results {Handler.results}; log:\n" + open(log_path, errors="replace").read()[-3000:])
        window, size = hud_window()
        if shots and window:
            os.makedirs(shots, exist_ok=True)
            subprocess.run(["import", "-window", window, os.path.join(shots, "hud.png")], timeout=30)
            subprocess.run(["import", "-window", "root", os.path.join(shots, "screen.png")], timeout=30)
        Handler.control = "close"
        if not wait_for(["hud"], TIMEOUT):
            fail(f"the page reported no HUD result; results {Handler.results}")
        hud = Handler.results["hud"]
        if "error" in hud:
            fail("hud scenario: " + hud["error"])
        print("hud probe: " + json.dumps(Handler.results["hudProbe"]), flush=True)
        print("hud: " + json.dumps(hud["ok"]) + f"; window size {size}", flush=True)
        problems += check_hud(Handler.results["hudProbe"], hud["ok"], size)
        text = open(log_path, errors="replace").read()
        if "[NDI] WebSocket server listening on ws://localhost:9900" not in text:
            problems.append("the application's frame server never listened")
        if problems:
            fail("; ".join(problems))
        print("PASS")
        return 0
    finally:
        for proc, log in procs:
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(timeout=20)
                except subprocess.TimeoutExpired:
                    proc.kill()
            log.close()
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
