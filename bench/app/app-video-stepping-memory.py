#!/usr/bin/env python3
"""Memory of the application's web process while stepping through large videos as fast as a
held key repeats: 20 clips of about 20 MB in an installed-layout library, ArrowDown every 33 ms
for three rounds, then a 5 s rest. Reports the resident memory of the web content process
(WebKitWebProcess) and the network process before, at the peak, at key release and after the
rest, and how many library fetches were aborted. Uses the probe page of the application tests
(tests/app/app_front_end_e2e.py) and build/bin/tavrilume-sivra; needs an X display.

    bench/app/app-video-stepping-memory.py [--clips 20] [--mb 20] [--dist DIR]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(REPO, "tests", "app"))
import app_front_end_e2e as harness  # noqa: E402


def children(pid):
    out = []
    for p in os.listdir("/proc"):
        if not p.isdigit():
            continue
        try:
            stat = open(f"/proc/{p}/stat").read()
            ppid = int(stat.rsplit(")", 1)[1].split()[1])
            name = stat.split("(", 1)[1].rsplit(")", 1)[0]
        except OSError:
            continue
        if ppid == pid:
            out.append((int(p), name))
    return out


def rss_mb(pid):
    try:
        for line in open(f"/proc/{pid}/status"):
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    except OSError:
        pass
    return 0.0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--clips", type=int, default=20)
    ap.add_argument("--mb", type=int, default=20)
    ap.add_argument("--dist", default=os.path.join(REPO, "dist"))
    ap.add_argument("--app", default=os.path.join(REPO, "build", "bin", "tavrilume-sivra"))
    args = ap.parse_args()
    if not os.environ.get("DISPLAY"):
        sys.exit("needs an X display (DISPLAY)")
    work = tempfile.mkdtemp(prefix="sivra-step-memory-")
    try:
        prefix = os.path.join(work, "prefix")
        library = os.path.join(prefix, "share", "tavrilume-sivra", "_up_", "video-library")
        os.makedirs(library)
        os.makedirs(os.path.join(prefix, "bin"))
        installed = os.path.join(prefix, "bin", "tavrilume-sivra")
        shutil.copy2(args.app, installed)
        seconds, rate = 4, f"{args.mb * 8 // 4}M"
        first = os.path.join(library, "clip 00.mp4")
        subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc2=size=1280x720:rate=30,noise=alls=80:allf=t", "-t", str(seconds), "-vf", "format=yuv420p",
                        "-c:v", "libx264", "-preset", "ultrafast", "-g", "30", "-bf", "0", "-b:v", rate, "-maxrate", rate,
                        "-bufsize", f"{args.mb * 4}M", "-movflags", "+faststart", "-an", first], check=True)
        names = ["clip 00.mp4"]
        for i in range(1, args.clips):
            names.append(f"clip {i:02d}.mp4")
            shutil.copy(first, os.path.join(library, names[-1]))
        with open(os.path.join(library, "manifest.json"), "w") as f:
            import json
            json.dump(names, f)
        size = os.path.getsize(first) / 1048576

        probe = harness.Probe(args.dist)
        probe.new_run({"stepFast": args.clips * 3, "repeatMs": 33})
        app = harness.App(installed, work, os.path.join(work, "data"), probe.url, "bench")
        procs = []
        peak = {"web": 0.0, "network": 0.0}
        sampling = threading.Event()

        def sample():
            while not sampling.is_set():
                for pid, name in procs:
                    kind = "network" if "Network" in name else "web"
                    peak[kind] = max(peak[kind], rss_mb(pid))
                time.sleep(0.05)

        if probe.wait("stepping", 60) is None:
            sys.exit("the library never loaded:\n" + app.text()[-2000:])
        procs = [(p, n) for p, n in children(app.proc.pid) if "WebKit" in n]

        def total(kind):
            # /proc names are cut at 15 characters: "WebKitWebProces", "WebKitNetworkPr".
            return sum(rss_mb(p) for p, n in procs if ("Network" in n) == (kind == "network"))

        before = {k: total(k) for k in peak}
        thread = threading.Thread(target=sample, daemon=True)
        thread.start()
        released = probe.wait("released", 120)
        at_release = {k: total(k) for k in peak}
        rested = probe.wait("rested", 30)
        after = {k: total(k) for k in peak}
        sampling.set()
        app.close_window()
        app.stop()
        probe.close()
        fetched = rested["fetched"] if rested else released["fetched"]
        aborted = sum(1 for f in fetched if f["status"] == -1)
        print(f"{args.clips} clips of {size:.1f} MB, {args.clips * 3} steps 33 ms apart, page from {args.dist}")
        for kind, label in (("web", "web process"), ("network", "network process")):
            print(f"{label} RSS: before {before[kind]:.0f} MB, peak {peak[kind]:.0f} MB, at key release "
                  f"{at_release[kind]:.0f} MB, 5 s later {after[kind]:.0f} MB")
        print(f"library fetches: {len(fetched)} started, {aborted} aborted, "
              f"{sum(1 for f in fetched if f['status'] == 200)} answered 200")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
