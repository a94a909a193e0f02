"""What the tests of the whole application under X share: the display and the sound server,
the kicks they play, the application's run, and the pictures of the screen (taken with
ImageMagick, read as plain PPM) with the measures the tests make of them.
"""
import colorsys
import os
import socket
import subprocess
import sys
import time

TIMEOUT = 120
CAPTURE_STARTED = ("Audio capture started successfully", "System audio capture started successfully")
# The front end's line for each press of Start My Visuals that begins a start (the page's
# console reaches the log with SIVRA_WEB_CONSOLE=1, which start_app sets).
START_LOGGED = "[Start] Start My Visuals pressed: starting audio"
START_PRESS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "web", "tests", "app", "start-press.mjs")


def fail(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


def grab_screen():
    """The whole screen as (width, height, RGB bytes), read straight as binary PPM: no PNG is
    written or read, which on a busy machine made each look take seconds."""
    out = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], check=True, capture_output=True,
                         timeout=30).stdout
    fields, pos = [], 0
    while len(fields) < 4:
        while out[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not out[end:end + 1].isspace():
            end += 1
        fields.append(out[pos:end])
        pos = end
    width, height = int(fields[1]), int(fields[2])
    return width, height, out[pos + 1:]


def save_screen(image, path):
    """Writes a picture taken by `grab_screen` as a file (the format by the file's extension)."""
    width, height, px = image
    subprocess.run(["convert", "ppm:-", path], input=b"P6\n%d %d\n255\n" % (width, height) + px, check=True, timeout=60)


def screenshot(path):
    image = grab_screen()
    save_screen(image, path)
    return image


def poll_screen(path, good, seconds=60):
    """Looks at the screen until `good(image)` or the time is up; the last picture, also kept as
    `path`. Only the last one is written: the looks in between stay quick."""
    end = time.time() + seconds
    while True:
        image = grab_screen()
        if good(image) or time.time() > end:
            save_screen(image, path)
            return image
        time.sleep(0.3)


def _start_press(step, proc, app_log):
    """A step of web/tests/app/start-press.mjs on the running application (see start_app):
    "shown" or "press"; what it printed. The page is reached through WebKit's inspector, the same
    driver the Node application tests use."""
    run = subprocess.run(["node", START_PRESS, step, str(proc.inspector_port), str(proc.pid), app_log],
                         capture_output=True, text=True, timeout=600)
    if run.stdout:
        print(run.stdout, end="", flush=True)
    if run.returncode != 0:
        fail(f"Start My Visuals ({step}): " + run.stderr)
    return run.stdout


def log_tail(app_log, chars=3000):
    """The end of the application's log, each line that repeats an earlier one left out (with the
    page's console in the log, a socket that keeps reconnecting writes the same line every few
    seconds and would fill the tail)."""
    shown, repeats = set(), 0
    kept = []
    for line in open(app_log, errors="replace").read().splitlines():
        if line in shown:
            repeats += 1
        else:
            shown.add(line)
            kept.append(line)
    return "\n".join(kept)[-chars:] + (f"\n({repeats} repeated lines left out)" if repeats else "")


def _captured(app_log):
    text = open(app_log, errors="replace").read()
    return any(line in text for line in CAPTURE_STARTED)


def start_visuals(proc, app_log, start_path, timeout=TIMEOUT):
    """Waits for the start screen, presses "Start My Visuals" with the mouse where the page has
    its button, and waits until the native side captures; the start screen's picture. A press
    that never reached the button is pressed again; a press the button had that starts no capture
    fails with the application's log: that is the application's fault, not the test's to press
    past."""
    _start_press("shown", proc, app_log)
    start_screen = screenshot(start_path)
    presses = _start_press("press", proc, app_log).strip().splitlines()[-1]
    end = time.time() + timeout
    while not _captured(app_log):
        if proc.poll() is not None or time.time() > end:
            starts = open(app_log, errors="replace").read().count(START_LOGGED)
            fail(f"a press the button had started nothing: no capture "
                 + (f"(the application exited with {proc.returncode})" if proc.poll() is not None else f"in {timeout} s")
                 + f"; the front end logged {starts} start(s) ({START_LOGGED!r}); {presses}\n"
                 + "application log:\n" + log_tail(app_log))
        time.sleep(0.2)
    return start_screen


def difference(a, b):
    """Share of sampled pixels that differ clearly between two pictures."""
    _, _, pa = a
    _, _, pb = b
    step = 3 * 97
    changed = sum(1 for i in range(0, min(len(pa), len(pb)) - 2, step)
                  if abs(pa[i] - pb[i]) + abs(pa[i + 1] - pb[i + 1]) + abs(pa[i + 2] - pb[i + 2]) > 30)
    return changed / (min(len(pa), len(pb)) // step)


CLIP_BARS = ["red", "green", "yellow", "blue", "magenta", "cyan"]
HUES = {"red": 0, "yellow": 60, "green": 120, "cyan": 180, "blue": 240, "magenta": 300}


def hue_class(r, g, b):
    """The bar hue a pixel is near, or None for dark, grey or in-between pixels."""
    h, s, v = colorsys.rgb_to_hsv(r / 255, g / 255, b / 255)
    if s < 0.3 or v < 0.3:
        return None
    deg = h * 360
    distance = {k: min(abs(deg - d), 360 - abs(deg - d)) for k, d in HUES.items()}
    best = min(distance, key=distance.get)
    return best if distance[best] <= 25 else None


def bar_order(image, y0=0.3, y1=0.55):
    """The bar hues met from left to right across a band of the picture (runs of 3% or more)."""
    width, height, px = image
    columns = []
    for x in range(0, width, 2):
        votes = {}
        for y in range(int(y0 * height), int(y1 * height), 3):
            i = 3 * (y * width + x)
            c = hue_class(px[i], px[i + 1], px[i + 2])
            if c:
                votes[c] = votes.get(c, 0) + 1
        columns.append(max(votes, key=votes.get) if votes else None)
    runs = []
    for c in columns:
        if runs and runs[-1][0] == c:
            runs[-1][1] += 1
        else:
            runs.append([c, 1])
    order = []
    for c, n in runs:
        if c and n >= 0.03 * len(columns) and (not order or order[-1] != c):
            order.append(c)
    return order


def shows_clip_bars(order):
    """Three or more bar hues, each the next or the one after it in the clip's order. The order
    is taken round the end: the turned screen repeats the picture sideways, and a narrow strip of
    a bar may fall below the run length. Swapped planes or a wrong matrix reorder the hues."""
    if len(set(order)) < 3 or any(c not in CLIP_BARS for c in order):
        return False
    at = [CLIP_BARS.index(c) for c in order]
    return all((b - a) % len(CLIP_BARS) in (1, 2) for a, b in zip(at, at[1:]))


def mean_brightness(image):
    _, _, px = image
    sample = px[::3 * 53]
    return sum(sample) / max(1, len(sample))


def ensure_display(size="1280x720"):
    """Runs this script again under xvfb-run when no X display is set."""
    if not os.environ.get("DISPLAY"):
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", f"-screen 0 {size}x24 -noreset", sys.executable] + sys.argv)


def test_audio_ready(repo):
    """Starts the PulseAudio test set-up when missing; False when PulseAudio is not installed."""
    return subprocess.run(["bash", os.path.join(repo, "scripts", "start-test-audio.sh")]).returncode != 3


def write_kicks(path, repeats=119):
    """120 BPM: a falling sine thump every half second (a minute with the default repeats)."""
    subprocess.run(["sox", "-n", "-r", "48000", "-c", "2", path, "synth", "0.12", "sine", "150-45",
                    "fade", "0", "0.12", "0.1", "pad", "0", "0.38", "repeat", str(repeats)], check=True)
    return path


def play_into_test_sink(path):
    """Plays a sound file into the PulseAudio test sink; the player's process."""
    return subprocess.Popen(["paplay", "-d", os.environ.get("SIVRA_TEST_SINK", "sivra_test"), path])


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_app(app, work, env=None, log_name="app.log"):
    """Starts the application in `work` with a private data folder, WebKit's inspector on a free
    port (the process's `inspector_port`) and the page's console in the log; (process, log file,
    log path)."""
    log_path = os.path.join(work, log_name)
    log = open(log_path, "w")
    port = free_port()
    full_env = {**os.environ, "XDG_DATA_HOME": os.path.join(work, "data"), "SIVRA_WEB_CONSOLE": "1",
                "WEBKIT_INSPECTOR_HTTP_SERVER": f"127.0.0.1:{port}", **(env or {})}
    proc = subprocess.Popen([app], cwd=work, env=full_env, stdout=log, stderr=subprocess.STDOUT)
    proc.inspector_port = port
    fit_window(proc.pid)
    return proc, log, log_path


def fit_window(pid):
    """Waits for the process's window and sizes it to the screen (see fit-window.sh)."""
    subprocess.run(["bash", os.path.join(os.path.dirname(os.path.abspath(__file__)), "fit-window.sh"), str(pid)])
