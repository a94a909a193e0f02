"""Pieces the benchmarks of the real application share: the built front end served with a
measuring script in front of the application's own scripts, an X server of the measured size,
the application's window, and stopping what a benchmark started."""
import json
import math
import mimetypes
import os
import subprocess
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

WIDTH, HEIGHT = 1280, 720
REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
TITLE = "^SIVRA by Tavrilume$"


class Results:
    def __init__(self):
        self.values = {}
        self.cond = threading.Condition()

    def put(self, key, value):
        with self.cond:
            self.values[key] = value
            self.cond.notify_all()

    def wait_for(self, key, timeout):
        deadline = time.time() + timeout
        with self.cond:
            while key not in self.values and "error" not in self.values and time.time() < deadline:
                self.cond.wait(max(0.05, deadline - time.time()))
            return dict(self.values)


def serve_dist(dist, measure_js, results):
    index = open(os.path.join(dist, "index.html"), encoding="utf-8").read()
    at = index.find("<script")
    if at < 0:
        raise SystemExit("dist/index.html has no script")
    index = index[:at] + "<script>" + measure_js + "</script>\n    " + index[at:]
    root = os.path.realpath(dist)

    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def reply(self, code, data, kind):
            self.send_response(code)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(data)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            self.wfile.write(data)

        def do_GET(self):
            path = self.path.split("?", 1)[0]
            if path in ("/", "/index.html"):
                return self.reply(200, index.encode(), "text/html; charset=utf-8")
            full = os.path.realpath(os.path.join(root, path.lstrip("/")))
            if not full.startswith(root + os.sep) or not os.path.isfile(full):
                return self.reply(404, b"not found", "text/plain")
            kind = mimetypes.guess_type(full)[0] or "application/octet-stream"
            if full.endswith((".js", ".mjs")):
                kind = "text/javascript"
            with open(full, "rb") as f:
                self.reply(200, f.read(), kind)

        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
            message = json.loads(body)
            results.put(message["key"], message.get("value"))
            self.reply(200, b"", "text/plain")

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def start_xvfb():
    """An X server of exactly the measured size; the display number is chosen by the server."""
    read, write = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", f"{WIDTH}x{HEIGHT}x24", "-noreset",
                             "-nolisten", "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    with os.fdopen(read, "rb") as f:
        while not number.endswith(b"\n"):
            c = f.read(1)
            if not c:
                break
            number += c
    if not number.strip():
        proc.kill()
        raise SystemExit("Xvfb did not start")
    return proc, ":" + number.decode().strip()


def pulse_running():
    return subprocess.run(["pactl", "info"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def find_window(pid, display, timeout):
    env = dict(os.environ, DISPLAY=display)
    deadline = time.time() + timeout
    while time.time() < deadline:
        ids = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name", TITLE],
                             capture_output=True, text=True, env=env).stdout.split()
        if ids:
            return ids[0]
        time.sleep(0.2)
    return None


def pct(sorted_values, p):
    return sorted_values[min(len(sorted_values) - 1, int(math.floor(p * len(sorted_values))))]


def stop(proc, timeout=15):
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
