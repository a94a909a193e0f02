#!/usr/bin/env python3
"""The video plane probe inside the application's own web view (WebKitGTK, software GL).

The probe page renders VideoFrames of known colours (I420 and NV12, BT.709 and BT.601, limited
and full range, odd sizes, padded rows) through the scene's video sampler and reports what it
read back; every checked pixel must be within 2/255 of the colour computed on the CPU. A case
whose frame the engine itself gives back wrong (its own copyTo differs from the bytes the frame
was made from) is reported as an engine fault and left out: WebKitGTK 2.50 ignores the row
strides of a frame made from a buffer and loses the last chroma row of an NV12 frame of odd
height.

    app_video_planes_e2e.py <tavrilume-sivra> <repository root>
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from app_harness import ensure_display, fail  # noqa: E402
from harness_page import PageError, run_page_in_app  # noqa: E402


def main():
    app, repo = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    ensure_display("1280x720")
    try:
        results = run_page_in_app(app, repo, "tests/e2e/harness/video-planes.html")
    except PageError as e:
        fail(str(e))
    if not isinstance(results, list):
        fail(f"the probe failed: {results}")
    bad, checked = [], 0
    for r in results:
        if r.get("engineFault"):
            print(f"{r['name']}: engine fault, not checked ({r['engineFault']})", flush=True)
            continue
        checked += 1
        print(f"{r['name']}: max error {r['maxError']}/255", flush=True)
        if r["maxError"] == "Infinity" or r["maxError"] > 2:
            bad.append(r)
    if checked < 7:
        fail(f"only {checked} probe cases could be checked")
    if bad:
        fail("colours off: " + json.dumps(bad))
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
