"""Shows one of the browser-test pages in the application's own web view and returns what the
page reports.

The pages (web/tests/e2e/harness.config.ts) are built into a temporary folder, served on a
loopback HTTP server and shown in the application through SIVRA_PAGE_URL; the page posts its
result as JSON to the `report` URL it is given in its query.
"""
import json
import os
import shutil
import subprocess
import tempfile
import threading
from functools import partial
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import quote

PREFIX = "/__harness/"


class PageError(Exception):
    pass


def _handler(arrived, box):
    class Handler(SimpleHTTPRequestHandler):
        def do_POST(self):  # noqa: N802 (the standard library's name)
            if self.path != "/result":
                self.send_error(404)
                return
            length = min(int(self.headers.get("Content-Length", "0")), 1 << 20)
            box.append(self.rfile.read(length).decode("utf-8", "replace"))
            arrived.set()
            self.send_response(204)
            self.end_headers()

        def translate_path(self, path):
            path = path.split("?", 1)[0]
            if not path.startswith(PREFIX):
                return os.path.join(self.directory, "__missing__")
            return super().translate_path("/" + path[len(PREFIX):])

        def log_message(self, *args):
            pass

    return Handler


def test_pages(repo, work):
    """The built test pages: the folder SIVRA_TEST_PAGES names (CTest builds it once for all
    the tests that need it), else a build into `work`."""
    given = os.environ.get("SIVRA_TEST_PAGES")
    if given and os.path.isdir(given):
        return given
    pages = os.path.join(work, "harness")
    build = subprocess.run(["npx", "vite", "build", "--config", "tests/e2e/harness.config.ts"],
                           cwd=os.path.join(repo, "web"), env=dict(os.environ, HARNESS_OUT_DIR=pages),
                           capture_output=True, text=True)
    if build.returncode != 0:
        raise PageError("building the test pages failed:\n" + build.stdout[-2000:] + build.stderr[-2000:])
    return pages


def run_page_in_app(app, repo, page, params=None, timeout=90):
    """Runs web/<page> in the application; returns the page's JSON result."""
    work = tempfile.mkdtemp(prefix="sivra-app-page-")
    pages = test_pages(repo, work)
    arrived, box = threading.Event(), []
    server = ThreadingHTTPServer(("127.0.0.1", 0), partial(_handler(arrived, box), directory=pages))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    query = "&".join(f"{k}={quote(str(v), safe='')}" for k, v in dict(params or {}, report="/result").items())
    url = f"http://127.0.0.1:{server.server_address[1]}{PREFIX}{page}?{query}"
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data"), SIVRA_PAGE_URL=url)
    log_path = os.path.join(work, "app.log")
    log = open(log_path, "w")
    proc = subprocess.Popen([app], cwd=work, env=env, stdout=log, stderr=subprocess.STDOUT)
    try:
        if not arrived.wait(timeout):
            raise PageError("the page reported nothing; log:\n" + open(log_path, errors="replace").read()[-3000:])
        return json.loads(box[0])
    finally:
        proc.terminate()
        try:
            proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            proc.kill()
        log.close()
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)
