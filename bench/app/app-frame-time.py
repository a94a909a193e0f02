#!/usr/bin/env python3
"""Main-thread script time per frame of the default scene inside the real application.

The built front end (dist/) is served on a loopback HTTP server with a small measuring script
put in front of the application's own scripts, and shown in build/bin/tavrilume-sivra (WebKitGTK)
through SIVRA_PAGE_URL, so the page keeps the host bridge, the native audio capture and the
asset protocol. A 120 BPM kick loop plays into the PulseAudio test sink the whole time. The
measuring script presses "Start My Visuals", lets the scene settle, then records for a while:

  - the real time each frame's requestAnimationFrame callbacks take (callbacks given the same
    timestamp belong to one frame), which is what the Chromium figure of
    web/bench/visuals-frame-time.mjs measures;
  - the time the page spends in the host's event deliveries (audio levels and the like), which
    arrive between frames and are main-thread script time too;
  - the frame timestamps, for frames per second;
  - the CPU time of every thread of the application and its web processes over the recording,
    split into the page's main thread, the software renderer's threads (llvmpipe) and the rest.

    bench/app/app-frame-time.py [--seconds 20] [--warmup 6] [--app PATH] [--screenshot FILE] [--gl-calls]
                                [--theme ID] [--panel as-is|open|folded|collapsed] [--start-screen]
                                [--enter-themes SECONDS]

--theme chooses a theme by its id (its number key, as a user would) after the start press;
--enter-themes SECONDS then enters each of the seven themes in turn (keys 2 to 7, then 1) and
gives the longest frame within that many seconds of each entry, with --gl-calls also the WebGL
calls that took the time: what a performer's theme change costs, compiles and uploads included;
--start-screen never presses start and measures the application idle on the start screen.
The longest frame interval in the first 3 s after the start press is reported too (a hitch
when the scene starts drawing).

Runs its own Xvfb at 1280x720 unless --display is given (then the window is still set to
1280x720 with xdotool). Everything it starts it stops again; the PulseAudio server only if it
was not running before.
"""
import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from appbench import REPO, WIDTH, HEIGHT, Results, find_window, pct, pulse_running, serve_dist, start_xvfb, stop  # noqa: E402

# The theme catalogue's ids in the order of their number keys.
THEMES = ["led-wall", "sphere", "vortex", "tunnel", "tavrilume", "christmas-floor", "all-camera"]
CAPTURE_STARTED = ("Audio capture started successfully", "System audio capture started successfully")

# Runs after the host bridge (a document-start user script) and before the application's
# module scripts, so every requestAnimationFrame the application makes goes through it.
MEASURE_JS = r"""
(function () {
  'use strict';
  var now = performance.now.bind(performance);
  var WARMUP = __WARMUP__, MEASURE = __MEASURE__, GL_CALLS = __GL_CALLS__, PANEL = '__PANEL__';
  var THEME_KEY = '__THEME_KEY__', START_SCREEN = __START_SCREEN__, ENTER_THEME_MS = __ENTER_THEME_MS__;
  function report(key, value) {
    return fetch('/bench/result', { method: 'POST', body: JSON.stringify({ key: key, value: value }) });
  }
  // Clock granularity: the engine may coarsen performance.now().
  var grain = Infinity;
  for (var i = 0, a = now(); i < 200000 && grain === Infinity; i++) {
    var b = now();
    if (b > a) grain = b - a;
  }

  var recording = false;
  var frameTs = [], frameCost = [], frameEvents = [], frameGl = [];
  var curTs = null, curCost = 0, eventCost = 0, glCost = 0;
  var themeWatch = null;
  var eventStats = {}, glStats = {};
  var audio = { kicks: 0, loud: 0, maxBass: 0, bpm: null };
  function flush() {
    if (curTs !== null && themeWatch) {
      themeWatch.frames++;
      if (curCost > themeWatch.longest) { themeWatch.longest = curCost; themeWatch.at = themeWatch.frames; }
    }
    if (curTs !== null && recording) {
      frameTs.push(curTs);
      frameCost.push(curCost);
      frameEvents.push(eventCost);
      frameGl.push(glCost);
    }
    curCost = 0;
    eventCost = 0;
    glCost = 0;
  }
  // Optional split of the frame time: the part spent inside WebGL and 2D canvas calls (the
  // video player draws each decoded frame on a 2D canvas that the scene uploads as a texture).
  // With a software GL driver in the page's own process some of these calls wait for rendering.
  if (GL_CALLS) {
    [[window.WebGLRenderingContext, ''], [window.WebGL2RenderingContext, ''],
     [window.CanvasRenderingContext2D, '2d.']].forEach(function (pair) {
      var type = pair[0], prefix = pair[1];
      if (!type) return;
      Object.getOwnPropertyNames(type.prototype).forEach(function (name) {
        var d = Object.getOwnPropertyDescriptor(type.prototype, name);
        if (!d || typeof d.value !== 'function' || name === 'constructor') return;
        var fn = d.value;
        type.prototype[name] = function () {
          var s = now();
          try { return fn.apply(this, arguments); } finally {
            var t = now() - s;
            glCost += t;
            if (themeWatch) {
              var tg = themeWatch.gl || (themeWatch.gl = {});
              var te = tg[prefix + name] || (tg[prefix + name] = { count: 0, ms: 0 });
              te.count++;
              te.ms += t;
            }
            if (recording) {
              var g = glStats[prefix + name] || (glStats[prefix + name] = { count: 0, ms: 0 });
              g.count++;
              g.ms += t;
            }
          }
        };
      });
    });
  }
  var realRaf = window.requestAnimationFrame.bind(window);
  // Frame times from the start press on, for the hitch when the scene starts drawing.
  var startTs = null;
  window.requestAnimationFrame = function (cb) {
    return realRaf(function (ts) {
      if (ts !== curTs) {
        flush();
        curTs = ts;
        if (startTs && startTs.length < 400 && ts - startTs[0] < 3000) startTs.push(ts);
      }
      var s = now();
      try { cb(ts); } finally { curCost += now() - s; }
    });
  };

  var receiver = window.__SIVRA_HOST_RECEIVER__;
  if (receiver) {
    var deliver = receiver.event;
    receiver.event = function (name, payload) {
      var s = now();
      try { return deliver.call(this, name, payload); } finally {
        var d = now() - s;
        eventCost += d;
        if (recording) {
          var e = eventStats[name] || (eventStats[name] = { count: 0, ms: 0 });
          e.count++;
          e.ms += d;
          // Whether the kicks really reach the page: a dead sound server still leaves the
          // analysis emitting, only silent.
          if (name === 'audio-levels' && payload) {
            if (payload.kick) audio.kicks++;
            if (payload.energy > 1) audio.loud++;
            audio.maxBass = Math.max(audio.maxBass, payload.bass || 0);
            if (payload.bpm) audio.bpm = payload.bpm;
          }
        }
      }
    };
  }

  // What the page fetched of videos and the library, and what the decoder was given.
  var fetched = [];
  var realFetch = window.fetch.bind(window);
  window.fetch = function (input, init) {
    var url = typeof input === 'string' ? input : (input && input.url) || String(input);
    var p = realFetch(input, init);
    if (url.indexOf('/bench/') === -1) {
      var entry = { url: url.slice(0, 200), status: null };
      fetched.push(entry);
      p.then(function (r) { entry.status = r.status; }, function (e) { entry.status = String(e); });
    }
    return p;
  };
  var decoded = 0, decodedFrames = 0;
  if (window.VideoDecoder) {
    var decode = VideoDecoder.prototype.decode;
    VideoDecoder.prototype.decode = function (chunk) { decoded++; return decode.call(this, chunk); };
    var Real = window.VideoDecoder;
    window.VideoDecoder = function (init) {
      var output = init.output;
      return new Real(Object.assign({}, init, { output: function (f) { decodedFrames++; return output(f); } }));
    };
    window.VideoDecoder.prototype = Real.prototype;
    window.VideoDecoder.isConfigSupported = Real.isConfigSupported.bind(Real);
  }

  function sleep(ms) { return new Promise(function (r) { setTimeout(r, ms); }); }
  function startButton() {
    return Array.from(document.querySelectorAll('button')).find(function (b) {
      return b.textContent.trim() === 'Start My Visuals';
    });
  }
  (async function () {
    try {
      var button;
      for (var end = Date.now() + 60000; !(button = startButton()) && Date.now() < end;) await sleep(100);
      if (!button) { await report('error', 'no Start My Visuals button within 60 s'); return; }
      await report('grain', grain);
      if (START_SCREEN) {
        await sleep(WARMUP);
        recording = true;
        await report('recording', true);
        await sleep(MEASURE);
        recording = false;
        await report('samples', { startScreen: true, ts: frameTs, cost: frameCost, events: frameEvents, eventStats: eventStats,
          text: document.body.innerText.replace(/\s+/g, ' ').slice(0, 200) });
        return;
      }
      startTs = [performance.now()];
      button.click();
      await report('clicked', true);
      await sleep(1000);
      if (THEME_KEY) {
        window.dispatchEvent(new KeyboardEvent('keydown', { key: THEME_KEY, bubbles: true }));
        await report('theme', THEME_KEY);
      }
      // The control panel's state for the run: as the page starts ("as-is"), collapsed, or open
      // on the Audio section, whose meters follow every energy report.
      if (PANEL === 'collapsed') {
        var tab = document.querySelector('button[title="Hide Panel"]');
        if (tab) tab.click();
      } else if (PANEL === 'open') {
        var audioHeader = document.querySelector('[data-section="Audio"] > button');
        if (audioHeader && document.querySelector('[data-section="Audio"]').dataset.open !== 'true') audioHeader.click();
      } else if (PANEL === 'folded') {
        // Open, with every section folded: the panel's cost without live readouts in view.
        document.querySelectorAll('[data-section]').forEach(function (section) {
          var header = section.querySelector(':scope > button');
          if (header && section.dataset.open === 'true') header.click();
        });
      }
      await report('panel', PANEL);
      await sleep(WARMUP);
      var decodedBefore = decoded, framesBefore = decodedFrames;
      recording = true;
      await report('recording', true);
      await sleep(MEASURE);
      recording = false;
      var canvas = document.querySelector('[data-testid="scene-container"] canvas') || document.querySelector('canvas');
      var videos = Array.from(document.querySelectorAll('video')).map(function (v) {
        return { src: v.currentSrc.slice(0, 200), readyState: v.readyState, paused: v.paused, time: v.currentTime };
      });
      await report('samples', {
        ts: frameTs, cost: frameCost, events: frameEvents, eventStats: eventStats,
        gl: GL_CALLS ? frameGl : null, glStats: glStats, audio: audio,
        canvas: canvas ? canvas.width + 'x' + canvas.height : null,
        inner: window.innerWidth + 'x' + window.innerHeight, dpr: window.devicePixelRatio,
        fetched: fetched, videos: videos, hasVideoDecoder: !!window.VideoDecoder,
        decodedChunks: decoded - decodedBefore, decodedFrames: decodedFrames - framesBefore,
        decodedTotal: decoded, startTs: startTs, theme: document.querySelector('[data-theme]') && document.querySelector('[data-theme]').dataset.theme,
        text: document.body.innerText.replace(/\s+/g, ' ').slice(0, 400)
      });
      if (ENTER_THEME_MS > 0) {
        var entries = [];
        var keys = ['2', '3', '4', '5', '6', '7', '1'];
        for (var k = 0; k < keys.length; k++) {
          themeWatch = { key: keys[k], frames: 0, longest: 0, at: 0 };
          window.dispatchEvent(new KeyboardEvent('keydown', { key: keys[k], bubbles: true }));
          await sleep(ENTER_THEME_MS);
          var shown = document.querySelector('[data-theme]');
          themeWatch.theme = shown ? shown.dataset.theme : null;
          entries.push(themeWatch);
          themeWatch = null;
        }
        await report('themes', entries);
      }
    } catch (e) {
      report('error', String(e && e.stack ? e.stack : e));
    }
  })();
})();
"""


def process_tree(root):
    """The pid of `root` and of all its descendants."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            continue
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo.extend(children.get(pid, []))
    return tree


def thread_times(root):
    """CPU seconds (user + system) per thread: {(process name, tid, thread name, is main): seconds}."""
    tick = os.sysconf("SC_CLK_TCK")
    times = {}
    for pid in process_tree(root):
        try:
            pname = open(f"/proc/{pid}/comm").read().strip()
            tids = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for tid in tids:
            try:
                with open(f"/proc/{pid}/task/{tid}/stat") as f:
                    head, rest = f.read().rsplit(")", 1)
                fields = rest.split()
                name = head.split("(", 1)[1]
                times[(pname, int(tid), name, int(tid) == pid)] = (int(fields[11]) + int(fields[12])) / tick
            except (OSError, IndexError, ValueError):
                continue
    return times


def thread_split(before, after, seconds):
    """Lines of CPU use (in cores) over the window, grouped by process and kind of thread."""
    groups = {}
    for key, end in after.items():
        pname, tid, name, main = key
        used = end - before.get(key, 0.0)
        if used <= 0:
            continue
        kind = "main thread" if main else ("llvmpipe (software GL)" if name.startswith("llvmpipe") else name)
        label = f"{pname}: {kind}"
        groups[label] = groups.get(label, 0.0) + used
    total = sum(groups.values()) or 1e-9
    lines = [f"CPU over {seconds:.1f} s: {total / seconds:.2f} cores in all"]
    for label, used in sorted(groups.items(), key=lambda kv: -kv[1])[:10]:
        lines.append(f"  {label}: {used / seconds:.2f} cores ({100 * used / total:.0f}%)")
    return lines


def describe(name, values):
    v = sorted(values)
    mean = sum(v) / len(v)
    return (f"{name}: mean {mean:.2f} ms, median {pct(v, 0.5):.2f} ms, p95 {pct(v, 0.95):.2f} ms, "
            f"p99 {pct(v, 0.99):.2f} ms, max {v[-1]:.2f} ms")


def report_start_screen(samples, seconds):
    ts = samples["ts"]
    print(f"application (WebKitGTK) idle on the start screen for {seconds:.1f} s: "
          f"{len(ts)} frames with animation-frame callbacks ({len(ts) / seconds:.1f}/s)")
    print("page text:", samples["text"])


def report_theme_entries(entries, seconds):
    print(f"entering each theme (longest frame callback within {seconds:.0f} s of the key press):")
    for e in entries:
        print(f"  key {e['key']} -> {e['theme']}: longest frame {e['longest']:.1f} ms "
              f"(frame {e['at']} of {e['frames']})")
        if e.get("gl"):
            top = sorted(e["gl"].items(), key=lambda kv: -kv[1]["ms"])[:4]
            print("    WebGL calls with most time: " + ", ".join(f"{n} {s['ms']:.0f} ms ({s['count']}x)" for n, s in top))


def report(samples, grain, log_text):
    ts, cost, events = samples["ts"], samples["cost"], samples["events"]
    n = len(cost)
    if n < 2:
        raise SystemExit(f"only {n} frames recorded")
    span = (ts[-1] - ts[0]) / 1000
    intervals = sorted(b - a for a, b in zip(ts, ts[1:]))
    total = [c + e for c, e in zip(cost, events)]
    print(f"application (WebKitGTK), theme {samples.get('theme')}, window {samples['inner']} (dpr {samples['dpr']}), "
          f"canvas {samples['canvas']}, {n} frames in {span:.1f} s")
    print(describe("frame callbacks (requestAnimationFrame)", cost))
    print(describe("host event deliveries between frames", events))
    print(describe("frame callbacks + event deliveries", total))
    print(f"frames per second: {(n - 1) / span:.1f}; frame interval median {pct(intervals, 0.5):.1f} ms, "
          f"p95 {pct(intervals, 0.95):.1f} ms, max {intervals[-1]:.1f} ms")
    if samples.get("gl"):
        print(describe("  of which inside WebGL and 2D canvas calls", samples["gl"]))
        top = sorted(samples["glStats"].items(), key=lambda kv: -kv[1]["ms"])[:8]
        print("  calls with most time (per frame): " + ", ".join(
            f"{name} {s['ms'] / n:.2f} ms ({s['count'] / n:.0f}x)" for name, s in top))
    start = samples.get("startTs") or []
    if len(start) > 2:
        gaps = [b - a for a, b in zip(start[1:], start[2:])]
        print(f"first 3 s after the start press: first frame {start[1] - start[0]:.0f} ms after the press, "
              f"then {len(gaps)} intervals, longest {max(gaps):.0f} ms, median {sorted(gaps)[len(gaps) // 2]:.0f} ms")
    print(f"performance.now() granularity in the page: {grain:.3f} ms")
    for name, e in sorted(samples["eventStats"].items()):
        print(f"  event {name}: {e['count']} deliveries ({e['count'] / span:.1f}/s), {e['ms']:.1f} ms in all")
    print("native capture started:", any(line in log_text for line in CAPTURE_STARTED))
    trouble = [line for line in log_text.splitlines() if "][ERROR]" in line or "][WARN]" in line]
    for line in trouble[:6]:
        print("  app log:", line)
    a = samples["audio"]
    print(f"audio in the page while measuring: {a['kicks']} kicks ({a['kicks'] / span:.1f}/s), "
          f"{a['loud']} deliveries with energy > 1, bass max {a['maxBass']:.0f}, bpm {a['bpm']}")
    print(f"video: VideoDecoder present {samples['hasVideoDecoder']}, chunks decoded while measuring "
          f"{samples['decodedChunks']}, frames out {samples['decodedFrames']} (chunks since load {samples['decodedTotal']})")
    for v in samples["videos"]:
        print(f"  <video> {v}")
    for f in samples["fetched"]:
        print(f"  fetched {f['status']} {f['url']}")
    print("page text:", samples["text"])


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--seconds", type=float, default=20, help="measured time")
    ap.add_argument("--warmup", type=float, default=6, help="time after the start press before measuring")
    ap.add_argument("--app", default=os.path.join(REPO, "build", "bin", "tavrilume-sivra"))
    ap.add_argument("--dist", default=os.path.join(REPO, "dist"))
    ap.add_argument("--display", help="use this X display instead of an own Xvfb")
    ap.add_argument("--screenshot", help="keep the screenshot taken after measuring here")
    ap.add_argument("--gl-calls", action="store_true",
                    help="also time every WebGL and 2D canvas call (adds overhead; for finding where frame time goes)")
    ap.add_argument("--keep", action="store_true", help="keep the temporary folder (log, samples)")
    ap.add_argument("--panel", choices=["as-is", "open", "folded", "collapsed"], default="as-is",
                    help="control panel during the run: collapsed, open on the Audio section with its meters, "
                         "or open with every section folded")
    ap.add_argument("--theme", choices=THEMES, help="theme to choose after the start press (default: the one in force)")
    ap.add_argument("--start-screen", action="store_true", help="stay on the start screen and measure it idle")
    ap.add_argument("--enter-themes", type=float, default=0, metavar="SECONDS",
                    help="then enter each theme and give its longest frame within this many seconds")
    args = ap.parse_args()
    for tool in ("Xvfb", "xdotool", "sox", "paplay", "pactl", "import"):
        if not shutil.which(tool):
            raise SystemExit(f"{tool} is not installed")

    pulse_before = pulse_running()
    if subprocess.run(["bash", os.path.join(REPO, "scripts", "start-test-audio.sh")]).returncode != 0:
        raise SystemExit("the PulseAudio test sink could not be set up")
    work = tempfile.mkdtemp(prefix="sivra-app-bench-")
    results = Results()
    theme_key = str(THEMES.index(args.theme) + 1) if args.theme else ""
    measure_js = MEASURE_JS.replace("__WARMUP__", str(int(args.warmup * 1000))).replace(
        "__MEASURE__", str(int(args.seconds * 1000))).replace("__GL_CALLS__", "true" if args.gl_calls else "false").replace(
        "__PANEL__", args.panel).replace("__THEME_KEY__", theme_key).replace(
        "__START_SCREEN__", "true" if args.start_screen else "false").replace(
        "__ENTER_THEME_MS__", str(int(args.enter_themes * 1000)))
    server = xvfb = player = app = None
    log_path = os.path.join(work, "app.log")
    try:
        # 120 BPM: a falling sine thump every half second, for as long as the run can last.
        kick = os.path.join(work, "kicks.wav")
        repeats = int((args.warmup + args.seconds + 90) * 2)
        subprocess.run(["sox", "-n", "-r", "48000", "-c", "2", kick, "synth", "0.12", "sine", "150-45",
                        "fade", "0", "0.12", "0.1", "pad", "0", "0.38", "repeat", str(repeats)], check=True)
        player = subprocess.Popen(["paplay", "-d", os.environ.get("SIVRA_TEST_SINK", "sivra_test"), kick])

        if args.display:
            display = args.display
        else:
            xvfb, display = start_xvfb()
        server = serve_dist(args.dist, measure_js, results)
        url = f"http://127.0.0.1:{server.server_address[1]}/index.html"
        env = dict(os.environ, DISPLAY=display, SIVRA_PAGE_URL=url, XDG_DATA_HOME=os.path.join(work, "data"),
                   XDG_CACHE_HOME=os.path.join(work, "cache"))
        env.pop("SIVRA_DEV_SERVER", None)
        log = open(log_path, "w")
        app = subprocess.Popen([args.app], cwd=work, env=env, stdout=log, stderr=subprocess.STDOUT)
        window = find_window(app.pid, display, 60)
        if window is None:
            raise SystemExit("the application window never showed")
        xenv = dict(os.environ, DISPLAY=display)
        subprocess.run(["xdotool", "windowmove", window, "0", "0"], env=xenv, check=True)
        subprocess.run(["xdotool", "windowsize", window, str(WIDTH), str(HEIGHT)], env=xenv, check=True)
        # A fresh display has its pointer in the middle, over the start button, whose hover
        # animation would then be what an idle start screen costs.
        subprocess.run(["xdotool", "mousemove", str(WIDTH - 1), str(HEIGHT - 1)], env=xenv, check=True)

        cpu_window = None
        recording = results.wait_for("recording", args.warmup + 90)
        if "recording" in recording:
            cpu_start, t0 = thread_times(app.pid), time.monotonic()
            done = results.wait_for("samples", args.seconds + 60)
            cpu_window = (cpu_start, thread_times(app.pid), time.monotonic() - t0)
        values = results.wait_for("samples", args.warmup + args.seconds + 90)
        if args.enter_themes > 0 and "samples" in values:
            values = results.wait_for("themes", 7 * args.enter_themes + 90)
        if "error" in values:
            raise SystemExit("page: " + str(values["error"]))
        if "samples" not in values:
            raise SystemExit(f"no samples (page reported {sorted(values)}); log in {log_path}")
        shot = os.path.join(work, "screen.png")
        subprocess.run(["import", "-window", "root", shot], env=xenv, check=False, timeout=30)
        if args.screenshot:
            shutil.copy(shot, args.screenshot)
        with open(os.path.join(work, "samples.json"), "w") as f:
            json.dump(values["samples"], f)
        if values["samples"].get("startScreen"):
            report_start_screen(values["samples"], args.seconds)
        else:
            report(values["samples"], values.get("grain", float("nan")), open(log_path, errors="replace").read())
        if cpu_window:
            print("\n".join(thread_split(*cpu_window)))
        if "themes" in values:
            report_theme_entries(values["themes"], args.enter_themes)
        elif args.enter_themes > 0:
            print("entering each theme: the page gave no result")
        if args.screenshot:
            print("screenshot:", args.screenshot)
        return 0
    finally:
        stop(app)
        if player is not None:
            player.kill()
            player.wait()
        if server is not None:
            server.shutdown()
        stop(xvfb)
        if not pulse_before:
            subprocess.run(["bash", os.path.join(REPO, "scripts", "start-test-audio.sh"), "--stop"])
        if args.keep:
            print("kept:", work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
