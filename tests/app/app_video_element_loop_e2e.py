#!/usr/bin/env python3
"""The video element fallback loops in the application's web view.

Plays the default library clip from the application's own media server (the asset protocol)
in two muted video elements until the one looped by hand has looped twice (at most 90 s;
the clip is 3 s long): one with the engine's `loop`, one made as the scene makes its fallback
element (looping by hand on "ended"). The hand-looped element must loop at every end and never jump back elsewhere. What
the engine's own loop does is printed: WebKitGTK 2.50 seeks it back to the start about every
half second after its first pass.

    app_video_element_loop_e2e.py <tavrilume-sivra> <repository root>
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from app_harness import ensure_display, fail  # noqa: E402
from harness_page import PageError, run_page_in_app  # noqa: E402

SECONDS = 90  # at most: the watch ends after the second loop
LOOPS = 2


def main():
    app, repo = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    ensure_display("1280x720")
    try:
        results = run_page_in_app(app, repo, "tests/e2e/harness/video-element-loop.html",
                                  {"seconds": SECONDS, "loops": LOOPS}, timeout=SECONDS + 120)
    except PageError as e:
        fail(str(e))
    engine, hand = results["engineLoop"], results["handLoop"]
    print(f"clip: {results['src']}", flush=True)
    print(f"engine loop: {engine}", flush=True)
    print(f"hand loop: {hand}", flush=True)
    if hand["error"]:
        fail(f"the element could not play the clip: {hand['error']}")
    if hand["loops"] < LOOPS:
        fail(f"the hand-looped element looped {hand['loops']} times in {SECONDS} s of a 3 s clip")
    if hand["strayJumps"] > 0:
        fail(f"the hand-looped element jumped back {hand['strayJumps']} times away from the end: {hand['jumps']}")
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
