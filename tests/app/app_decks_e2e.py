#!/usr/bin/env python3
"""The real application under X with the deck-bridge simulator standing in for the DJ decks.

Starts the simulator on 127.0.0.1:9999 and build/bin/tavrilume-sivra, presses "Start My Visuals"
with kicks playing into the PulseAudio test sink, then speaks as the deck bridge: a port-blocking
message must show the red banner across the top; a new master track named like a library clip
("Laser Grid") must be announced large over the picture and switch the wall away from the
default clip's still colour bars.

    app_decks_e2e.py <tavrilume-sivra> <repository root> [--screenshots DIR]

Uses the fixed ports 9999 and 9900: run it alone or in its own network namespace.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from app_harness import (  # noqa: E402
    bar_order, ensure_display, fail, play_into_test_sink, poll_screen, screenshot, shows_clip_bars, start_app,
    start_visuals, test_audio_ready, write_kicks)


def red_banner_share(image):
    """Share of the top 20 rows' pixels that are the banner's red, right of the control panel
    (the banner starts beside the panel and its collapse tab)."""
    width, _, px = image
    red = total = 0
    for y in range(2, 20, 3):
        for x in range(int(0.4 * width), width, 5):
            i = 3 * (y * width + x)
            total += 1
            if px[i] > 180 and px[i + 1] < 80 and px[i + 2] < 80:
                red += 1
    return red / max(1, total)


def white_share(image, x0, x1, y0, y1):
    """Share of bright white pixels in a box given in fractions of the screen."""
    width, height, px = image
    white = total = 0
    for y in range(int(y0 * height), int(y1 * height), 2):
        for x in range(int(x0 * width), int(x1 * width), 2):
            i = 3 * (y * width + x)
            total += 1
            if px[i] > 235 and px[i + 1] > 235 and px[i + 2] > 235:
                white += 1
    return white / max(1, total)


def announcement_white(image):
    """How much of the places the announced title is drawn in is white: the middle, where it
    shows for 3 s, and the lower right corner, where it then rests. A busy machine can take
    longer than those 3 s between two looks, so either place counts."""
    return max(white_share(image, 0.25, 0.75, 0.3, 0.7), white_share(image, 0.87, 0.99, 0.745, 0.795))


def poll(work, name, measure, good):
    """Screenshots until `good(measure(image))` or the time is up; the last image and its measure."""
    image = poll_screen(os.path.join(work, name), lambda img: good(measure(img)))
    return image, measure(image)


def keep(shots, work, names):
    if not shots:
        return
    os.makedirs(shots, exist_ok=True)
    for name in names:
        shutil.copy(os.path.join(work, name), os.path.join(shots, name))


def main():
    app, repo = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    shots = sys.argv[sys.argv.index("--screenshots") + 1] if "--screenshots" in sys.argv else None
    ensure_display()
    if not test_audio_ready(repo):
        print("SKIP: no PulseAudio installed")
        return 0

    work = tempfile.mkdtemp(prefix="sivra-app-decks-")
    player = play_into_test_sink(write_kicks(os.path.join(work, "kicks.wav")))
    sim_log = open(os.path.join(work, "simulator.log"), "w")
    simulator = subprocess.Popen(["node", os.path.join(repo, "web", "tooling", "deckBridgeSimulator.mjs"), "--port", "9999"],
                                 stdin=subprocess.PIPE, stdout=sim_log, stderr=subprocess.STDOUT, text=True)

    def bridge(message):
        simulator.stdin.write(json.dumps(message) + "\n")
        simulator.stdin.flush()

    proc, log, log_path = start_app(app, work, {"SIVRA_WEB_CONSOLE": "1"})
    try:
        start_visuals(proc, log_path, os.path.join(work, "start.png"))
        # The cover fades; by the time the wall shows the default clip the page has long since
        # connected to the simulator.
        before, _ = poll(work, "before.png", bar_order, shows_clip_bars)
        if not shows_clip_bars(bar_order(before)):
            fail(f"the wall does not show the default clip to begin with: {bar_order(before)}")
        print(f"before: bars {bar_order(before)}, banner {red_banner_share(before):.2f}, white {announcement_white(before):.3f}", flush=True)

        bridge({"type": "rekordboxBlocking", "payload": {"message": "rekordbox is using port 50001: close it to see the decks"}})
        # Software rendering on a busy machine can take a while to show a change.
        banner, share = poll(work, "banner.png", red_banner_share, lambda v: v >= 0.8)
        print(f"banner: red share of the top rows {share:.2f}", flush=True)
        if share < 0.8:
            print(open(os.path.join(work, "simulator.log")).read(), flush=True)
            fail(f"no red banner across the top after a port-blocking message ({share:.2f} red)")
        bridge({"type": "portClear"})
        cleared, _ = poll(work, "cleared.png", red_banner_share, lambda v: v < 0.5)
        if red_banner_share(cleared) >= 0.5:
            fail("the banner stayed after portClear")

        bridge({"type": "newMasterTrack", "payload": {"title": "Laser Grid", "artist": "Tavrilume", "bpm": 126, "duration": 240, "deck": 2}})
        announced, white = poll(work, "announced.png", announcement_white, lambda v: v >= announcement_white(before) + 0.01)
        print(f"announcement: white share where the title is drawn {white:.3f} (before {announcement_white(before):.3f})", flush=True)
        if white < announcement_white(before) + 0.01:
            print(open(os.path.join(work, "simulator.log")).read(), flush=True)
            keep(shots, work, ["banner.png", "announced.png"])
            fail("no announcement drawn over the picture")

        # The default clip is still bars in a fixed order; Laser Grid's bars change colour as it
        # plays, and at some of its hues they fall into the default's order too. So once a
        # picture no longer shows the default clip's order, more such pictures must follow: a
        # wall that went back to the default clip would show its order in every one.
        poll(work, "switching.png", bar_order, lambda order: not shows_clip_bars(order))
        orders = []
        while len(orders) < 20 and sum(1 for o in orders if not shows_clip_bars(o)) < 3:
            time.sleep(0.8)
            orders.append(bar_order(screenshot(os.path.join(work, f"switched-{len(orders)}.png"))))
        moved_on = sum(1 for o in orders if not shows_clip_bars(o))
        print(f"bars after the new master track: {orders}; not the default order in {moved_on} of {len(orders)}", flush=True)
        if moved_on < 3:
            print(open(os.path.join(work, "simulator.log")).read(), flush=True)
            keep(shots, work, [f"switched-{n}.png" for n in range(len(orders))])
            fail(f"the wall still shows the default clip after the new master track: {orders}")
        keep(shots, work, ["before.png", "banner.png", "announced.png", "switched-0.png"])

        proc.terminate()
        if proc.wait(timeout=60) != 0:
            fail(f"the application exited with {proc.returncode}")
        print("PASS")
        return 0
    finally:
        if proc.poll() is None:
            proc.kill()
        simulator.kill()
        player.kill()
        log.close()
        sim_log.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
