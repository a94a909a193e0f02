#!/usr/bin/env python3
"""The video plane probe inside the application's own web view (WebKitGTK, software GL).

Builds the browser-test pages, serves them on a loopback HTTP server and shows the probe page
in build/bin/tavrilume-sivra through SIVRA_PAGE_URL. The page renders VideoFrames of known
colours (I420 and NV12, BT.709 and BT.601, limited and full range, odd sizes, padded rows)
through the scene's video sampler and posts what it read back; every checked pixel must be
within 2/255 of the colour computed on the CPU. A case whose frame the engine itself gives back
wrong (its own copyTo differs from the bytes the frame was made from) is reported as an engine
fault and left out: WebKitGTK 2.50 ignores the row strides of a frame made from a buffer and
loses the last chroma row of an NV12 frame of odd height.

    app_video_planes_e2e.py <tavrilume-sivra> <repository root>
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from functools import partial
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer

TIMEOUT = 90
PAGE = "/__harness/tests/e2e/harness/video-planes.html"


def fail(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


class Handler(SimpleHTTPRequestHandler):
    results = None
    arrived = threading.Event()

    def do_POST(self):  # noqa: N802 (the standard library's name)
        if self.path != "/result":
            self.send_error(404)
            return
        length = min(int(self.headers.get("Content-Length", "0")), 1 << 20)
        Handler.results = self.rfile.read(length).decode("utf-8", "replace")
        Handler.arrived.set()
        self.send_response(204)
        self.end_headers()

    def translate_path(self, path):
        prefix = "/__harness/"
        path = path.split("?", 1)[0]
        if not path.startswith(prefix):
            return os.path.join(self.directory, "__missing__")
        return super().translate_path("/" + path[len(prefix):])

    def log_message(self, *args):
        pass


def main():
    app, repo = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if not os.environ.get("DISPLAY"):
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x720x24 -noreset", sys.executable] + sys.argv)
    work = tempfile.mkdtemp(prefix="sivra-app-planes-")
    pages = os.path.join(work, "harness")
    web = os.path.join(repo, "web")
    build = subprocess.run(["npx", "vite", "build", "--config", "tests/e2e/harness.config.ts"], cwd=web,
                           env=dict(os.environ, HARNESS_OUT_DIR=pages), capture_output=True, text=True)
    if build.returncode != 0:
        fail("building the test pages failed:\n" + build.stdout[-2000:] + build.stderr[-2000:])

    server = ThreadingHTTPServer(("127.0.0.1", 0), partial(Handler, directory=pages))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{server.server_address[1]}{PAGE}?report=/result"
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data"), SIVRA_PAGE_URL=url)
    log_path = os.path.join(work, "app.log")
    log = open(log_path, "w")
    proc = subprocess.Popen([app], cwd=work, env=env, stdout=log, stderr=subprocess.STDOUT)
    try:
        if not Handler.arrived.wait(TIMEOUT):
            fail("the probe page reported nothing; log:\n" + open(log_path, errors="replace").read()[-3000:])
        results = json.loads(Handler.results)
        if not isinstance(results, list):
            fail(f"the probe failed: {results}")
        bad, checked = [], 0
        for r in results:
            if r.get("engineFault"):
                print(f"{r['name']}: engine fault, not checked ({r['engineFault']})", flush=True)
                continue
            checked += 1
            print(f"{r['name']}: max error {r['maxError']}/255", flush=True)
            error = r["maxError"]
            if error == "Infinity" or error > 2:
                bad.append(r)
        if checked < 7:
            fail(f"only {checked} probe cases could be checked")
        if bad:
            fail("colours off: " + json.dumps(bad))
        print("PASS")
        return 0
    finally:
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
