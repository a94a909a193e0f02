#!/usr/bin/env python3
"""The real application under X with audio playing into the PulseAudio test sink.

Starts build/bin/tavrilume-sivra, waits for the start screen, presses "Start My Visuals" with
the mouse, checks that the native side starts capturing, and that the LED wall then reacts:
the picture leaves the start screen, is not blank, and changes from one moment to the next
while kicks play. The wall's video screen shows the default clip, whose picture is six colour
bars (red, green, yellow, blue, magenta, cyan from left to right): across the screen the bars'
hues must appear in that order, which a wrong YUV conversion (swapped planes, another matrix)
breaks.

    app_visuals_e2e.py <tavrilume-sivra> <repository root> [--screenshots DIR]
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from app_harness import (  # noqa: E402
    bar_order, difference, ensure_display, fail, mean_brightness, play_into_test_sink, poll_screen, shows_clip_bars,
    start_app, start_visuals, test_audio_ready, write_kicks)


def main():
    app, repo = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    shots = sys.argv[sys.argv.index("--screenshots") + 1] if "--screenshots" in sys.argv else None
    ensure_display()
    if not test_audio_ready(repo):
        print("SKIP: no PulseAudio installed")
        return 0

    work = tempfile.mkdtemp(prefix="sivra-app-visuals-")
    player = play_into_test_sink(write_kicks(os.path.join(work, "kicks.wav")))
    proc, log, log_path = start_app(app, work)
    try:
        start_screen = start_visuals(proc, log_path, os.path.join(work, "start.png"))

        # The cover fades and the wall comes up: pictures until one has left the start screen and
        # shows the clip (the clip's first pictures come some frames after the cover goes: a busy
        # machine draws slowly), then until the wall has moved.
        first = poll_screen(os.path.join(work, "wall-1.png"),
                            lambda img: difference(start_screen, img) >= 0.2 and shows_clip_bars(bar_order(img)))
        second = poll_screen(os.path.join(work, "wall-2.png"), lambda img: difference(first, img) >= 0.01)
        left_start = difference(start_screen, first)
        moving = difference(first, second)
        print(f"start screen -> wall: {left_start:.3f} of pixels changed; wall between two pictures: {moving:.3f}; "
              f"brightness {mean_brightness(first):.1f}", flush=True)
        if left_start < 0.2:
            fail("the picture still looks like the start screen")
        if mean_brightness(first) < 2 and mean_brightness(second) < 2:
            fail("the LED wall is blank")
        if moving < 0.01:
            fail("the LED wall does not react: the pictures stay the same")
        orders = [bar_order(first), bar_order(second)]
        print(f"colour bars across the wall: {orders[0]} / {orders[1]}", flush=True)
        if not any(shows_clip_bars(o) for o in orders):
            fail(f"the wall does not show the clip's colour bars in order: {orders}")
        if shots:
            os.makedirs(shots, exist_ok=True)
            for name in ("start.png", "wall-1.png", "wall-2.png"):
                shutil.copy(os.path.join(work, name), os.path.join(shots, name))

        proc.terminate()
        if proc.wait(timeout=60) != 0:
            fail(f"the application exited with {proc.returncode}")
        if "[Shutdown] Cleanup complete, exiting..." not in open(log_path).read():
            fail("no shutdown lines after SIGTERM")
        print("PASS")
        return 0
    finally:
        if proc.poll() is None:
            proc.kill()
        player.kill()
        log.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
