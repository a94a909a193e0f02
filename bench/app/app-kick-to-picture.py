#!/usr/bin/env python3
"""Kick to picture inside the real application: how long from a kick's samples written into the
sound server to a brighter window.

The built front end (dist/) is shown in build/bin/tavrilume-sivra as bench/app/app-frame-time.py
does it (SIVRA_PAGE_URL, a measuring script in front of the application's own). The script
presses "Start My Visuals" (and collapses the panel unless told otherwise); then a kick (a falling
150 -> 45 Hz sine of 0.12 s) goes into the PulseAudio test sink every 2 s, through one playback
stream with a 10 ms buffer that carries silence in between. The window is read at 100 Hz or
more (XGetImage of a band across its top); a kick's picture time is the first reading after the kick that
is more than half-way from the window's brightness just before the kick to its peak within 1 s.

Reported over the kicks (at least 20 by default): kick to picture median and p95; kick to the
page's `audio-levels` event with kick set (wall clock on both sides); the page's frame interval
around the kicks; the window reading rate.

    bench/app/app-kick-to-picture.py [--kicks 24] [--theme ID] [--panel as-is|open|collapsed]
                                     [--app PATH] [--dist DIR]

Runs its own Xvfb at 1280x720. Needs PulseAudio (the test sink is set up as the other benchmarks
do) and a free X display number.
"""
import argparse
import fcntl
import ctypes
import json
import math
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from appbench import REPO, WIDTH, HEIGHT, Results, find_window, pct, pulse_running, serve_dist, start_xvfb, stop  # noqa: E402

THEMES = ["led-wall", "sphere", "vortex", "tunnel", "tavrilume", "christmas-floor", "all-camera"]
RATE = 48000
CHUNK_FRAMES = 480  # 10 ms
KICK_EVERY_S = 2.0

# Wall-clock times (Date.now()) of the page's frames and of its kick events, posted at the end.
PAGE_JS = r"""
(function () {
  'use strict';
  var PANEL = '__PANEL__', THEME_KEY = '__THEME_KEY__', SECONDS = __SECONDS__;
  function report(key, value) {
    return fetch('/bench/result', { method: 'POST', body: JSON.stringify({ key: key, value: value }) });
  }
  var frames = [], kicks = [], recording = false, lastTs = null;
  var realRaf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = function (cb) {
    return realRaf(function (ts) {
      if (recording && ts !== lastTs) frames.push(Date.now());
      lastTs = ts;
      cb(ts);
    });
  };
  var receiver = window.__SIVRA_HOST_RECEIVER__;
  if (receiver) {
    var deliver = receiver.event;
    receiver.event = function (name, payload) {
      if (recording && name === 'audio-levels' && payload && payload.kick) kicks.push(Date.now());
      return deliver.call(this, name, payload);
    };
  }
  function sleep(ms) { return new Promise(function (r) { setTimeout(r, ms); }); }
  (async function () {
    try {
      var button;
      for (var end = Date.now() + 60000; Date.now() < end; await sleep(100)) {
        button = Array.from(document.querySelectorAll('button')).find(function (b) { return b.textContent.trim() === 'Start My Visuals'; });
        if (button) break;
      }
      if (!button) { await report('error', 'no Start My Visuals button within 60 s'); return; }
      button.click();
      await sleep(1000);
      if (THEME_KEY) window.dispatchEvent(new KeyboardEvent('keydown', { key: THEME_KEY, bubbles: true }));
      if (PANEL === 'collapsed') {
        var tab = document.querySelector('button[title="Hide Panel"]');
        if (tab) tab.click();
      } else if (PANEL === 'open') {
        var header = document.querySelector('[data-section="Audio"] > button');
        if (header && document.querySelector('[data-section="Audio"]').dataset.open !== 'true') header.click();
      }
      await sleep(4000);
      recording = true;
      await report('recording', Date.now());
      await sleep(SECONDS * 1000);
      recording = false;
      await report('samples', { frames: frames, kicks: kicks,
        theme: document.querySelector('[data-theme]') && document.querySelector('[data-theme]').dataset.theme });
    } catch (e) {
      report('error', String(e && e.stack ? e.stack : e));
    }
  })();
})();
"""


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class WindowReader:
    """Mean green level of a region of the screen, read with XGetImage (32-bit pixels)."""

    def __init__(self, display, x, y, width, height):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.POINTER(XImage)
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                       ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        self.dpy = self.x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise SystemExit(f"cannot open display {display}")
        self.root = self.x11.XDefaultRootWindow(self.dpy)
        self.region = (x, y, width, height)

    def level(self):
        x, y, w, h = self.region
        image = self.x11.XGetImage(self.dpy, self.root, x, y, w, h, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return None
        try:
            img = image.contents
            data = ctypes.string_at(img.data, img.bytes_per_line * img.height)
            # Every pixel's green byte (BGRX in memory).
            greens = data[1::4]
            return sum(greens) / len(greens)
        finally:
            self.x11.XDestroyImage(image)


def kick_samples():
    """The kick as 16-bit stereo frames: a falling sine of 0.12 s with a short fade out."""
    n = int(0.12 * RATE)
    out = bytearray()
    phase = 0.0
    for i in range(n):
        t = i / n
        freq = 150 - 105 * t
        phase += 2 * math.pi * freq / RATE
        amp = 0.9 * (1 - max(0.0, (t - 0.8) / 0.2))
        v = int(32767 * amp * math.sin(phase))
        out += v.to_bytes(2, "little", signed=True) * 2
    return bytes(out)


def play_kicks(sink, count, written, stop_flag):
    """One playback stream with a 10 ms buffer: silence, and a kick every 2 s; the time each
    kick's first chunk was written goes to `written`."""
    player = subprocess.Popen(["pacat", "--playback", "--raw", "--format=s16le", f"--rate={RATE}", "--channels=2",
                               "--latency-msec=10", "-d", sink], stdin=subprocess.PIPE)
    # A pipe holds 64 KiB by default, a third of a second of this stream: a write would then be
    # stamped that long before it is heard. One page of pipe is 21 ms.
    fcntl.fcntl(player.stdin.fileno(), fcntl.F_SETPIPE_SZ, 4096)
    kick = kick_samples()
    chunk_bytes = CHUNK_FRAMES * 4
    silence = bytes(chunk_bytes)
    try:
        next_kick = time.monotonic() + 1.0
        while len(written) < count and not stop_flag.is_set():
            if time.monotonic() >= next_kick:
                written.append(time.time())
                for at in range(0, len(kick), chunk_bytes):
                    part = kick[at:at + chunk_bytes]
                    player.stdin.write(part + silence[len(part):])
                    player.stdin.flush()
                next_kick += KICK_EVERY_S
            else:
                # The stream's small buffer paces these writes at about real time.
                player.stdin.write(silence)
                player.stdin.flush()
    finally:
        player.stdin.close()
        player.terminate()
        player.wait()


def picture_times(kicks, readings):
    """For each kick time, the first reading more than half-way from the level before to the peak after."""
    out = []
    for k in kicks:
        before = [v for t, v in readings if k - 0.3 <= t < k]
        after = [(t, v) for t, v in readings if k <= t < k + 1.0]
        if len(before) < 5 or len(after) < 20:
            continue
        base = sorted(before)[len(before) // 2]
        peak = max(v for _, v in after)
        if peak - base < 2:
            out.append((k, None))
            continue
        half = base + (peak - base) / 2
        out.append((k, next(t for t, v in after if v >= half)))
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--kicks", type=int, default=24)
    ap.add_argument("--theme", choices=THEMES)
    ap.add_argument("--panel", choices=["as-is", "open", "collapsed"], default="collapsed")
    ap.add_argument("--app", default=os.path.join(REPO, "build", "bin", "tavrilume-sivra"))
    ap.add_argument("--dist", default=os.path.join(REPO, "dist"))
    args = ap.parse_args()
    for tool in ("Xvfb", "xdotool", "pacat", "pactl"):
        if not shutil.which(tool):
            raise SystemExit(f"{tool} is not installed")

    pulse_before = pulse_running()
    if subprocess.run(["bash", os.path.join(REPO, "scripts", "start-test-audio.sh")]).returncode != 0:
        raise SystemExit("the PulseAudio test sink could not be set up")
    sink = os.environ.get("SIVRA_TEST_SINK", "sivra_test")
    seconds = args.kicks * KICK_EVERY_S + 4
    work = tempfile.mkdtemp(prefix="sivra-kick-bench-")
    results = Results()
    theme_key = str(THEMES.index(args.theme) + 1) if args.theme else ""
    page_js = PAGE_JS.replace("__PANEL__", args.panel).replace("__THEME_KEY__", theme_key).replace("__SECONDS__", str(seconds))
    server = xvfb = app = None
    stop_flag = threading.Event()
    try:
        xvfb, display = start_xvfb()
        server = serve_dist(args.dist, page_js, results)
        url = f"http://127.0.0.1:{server.server_address[1]}/index.html"
        env = dict(os.environ, DISPLAY=display, SIVRA_PAGE_URL=url, XDG_DATA_HOME=os.path.join(work, "data"),
                   XDG_CACHE_HOME=os.path.join(work, "cache"))
        env.pop("SIVRA_DEV_SERVER", None)
        log_path = os.path.join(work, "app.log")
        app = subprocess.Popen([args.app], cwd=work, env=env, stdout=open(log_path, "w"), stderr=subprocess.STDOUT)
        window = find_window(app.pid, display, 60)
        if window is None:
            raise SystemExit("the application window never showed")
        xenv = dict(os.environ, DISPLAY=display)
        subprocess.run(["xdotool", "windowmove", window, "0", "0"], env=xenv, check=True)
        subprocess.run(["xdotool", "windowsize", window, str(WIDTH), str(HEIGHT)], env=xenv, check=True)
        if "recording" not in results.wait_for("recording", 120):
            raise SystemExit(f"the page never started recording: {results.values}; log in {log_path}")

        # A band across the top of the window: clear of the panel's column, the corner logo and,
        # in the default theme, the video screen, whose own picture changes all the time.
        # Small, so that a reading takes a fraction of the 10 ms between readings.
        reader = WindowReader(display, WIDTH // 2 - 160, 10, 320, 48)
        written = []
        player = threading.Thread(target=play_kicks, args=(sink, args.kicks, written, stop_flag), daemon=True)
        player.start()
        readings = []
        next_read = time.monotonic()
        while player.is_alive():
            level = reader.level()
            if level is not None:
                readings.append((time.time(), level))
            next_read += 0.01
            pause = next_read - time.monotonic()
            if pause > 0:
                time.sleep(pause)
            else:
                next_read = time.monotonic()
        end = time.time() + 1.0
        while time.time() < end:
            level = reader.level()
            if level is not None:
                readings.append((time.time(), level))
            time.sleep(0.005)

        values = results.wait_for("samples", seconds + 60)
        if "error" in values:
            raise SystemExit("page: " + str(values["error"]))
        samples = values.get("samples") or {"frames": [], "kicks": []}
        span = readings[-1][0] - readings[0][0]
        report(written, readings, span, samples)
        return 0
    finally:
        stop_flag.set()
        stop(app)
        if server is not None:
            server.shutdown()
        stop(xvfb)
        if not pulse_before:
            subprocess.run(["bash", os.path.join(REPO, "scripts", "start-test-audio.sh"), "--stop"])
        shutil.rmtree(work, ignore_errors=True)


def report(written, readings, span, samples):
    frames = [t / 1000 for t in samples["frames"]]
    events = [t / 1000 for t in samples["kicks"]]
    timed = picture_times(written, readings)
    latencies = sorted(1000 * (p - k) for k, p in timed if p is not None)
    missed = sum(1 for _, p in timed if p is None)
    print(f"application (WebKitGTK), theme {samples.get('theme')}: {len(written)} kicks, window read "
          f"{len(readings)} times in {span:.1f} s ({len(readings) / span:.0f}/s)")
    if latencies:
        print(f"kick to picture: median {pct(latencies, 0.5):.0f} ms, p95 {pct(latencies, 0.95):.0f} ms "
              f"over {len(latencies)} kicks ({missed} without a brighter picture)")
    else:
        print(f"kick to picture: no kick brightened the window ({missed} kicks looked at)")
    to_event = []
    for k in written:
        later = [e for e in events if k <= e < k + 0.5]
        if later:
            to_event.append(1000 * (later[0] - k))
    if to_event:
        to_event.sort()
        print(f"kick to the page's kick event: median {pct(to_event, 0.5):.0f} ms, p95 {pct(to_event, 0.95):.0f} ms "
              f"({len(to_event)} of {len(written)} kicks)")
    around = sorted(1000 * (b - a) for a, b in zip(frames, frames[1:]) if any(k - 1 <= a < k + 1 for k in written))
    if around:
        print(f"frame interval around the kicks: median {pct(around, 0.5):.1f} ms, p95 {pct(around, 0.95):.1f} ms "
              f"({1000 / pct(around, 0.5):.1f} fps)")


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
