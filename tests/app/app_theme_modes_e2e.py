#!/usr/bin/env python3
"""Theme modes in the real application under X with a beat playing into the PulseAudio test sink.

After "Start My Visuals" the digit keys choose themes: 5 the picture theme (mode "image"), 6 the
terrain theme (mode "floor"), 4 the tunnel theme (mode "tunnel"). Each must draw its own scene: lit, different from the LED wall and
from the other; the picture also moving with the music. The screenshots are kept in the folder given with
--screenshots (CTest gives the test's own output folder).

    app_theme_modes_e2e.py <tavrilume-sivra> <repository root> [--screenshots DIR]
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from app_harness import (  # noqa: E402
    difference, ensure_display, fail, mean_brightness, play_into_test_sink, poll_screen, start_app, start_visuals,
    test_audio_ready, write_kicks)

MODES = (("image", "5"), ("floor", "6"), ("tunnel", "4"))
# With the theme's settings the floor is far larger than the view (80 x 60 units per unit of
# width, width 4, scale 5): from the resting camera it fills the screen with its near, flat
# part, which hardly changes between shots. How it follows the music is checked in the
# browser test with the whole landscape in view; here it must only be drawn.
MUST_MOVE = ("image", "tunnel")
# Themes whose pictures must differ from an earlier one's.
APART = {"floor": ("image",)}


def main():
    app, repo = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    shots = sys.argv[sys.argv.index("--screenshots") + 1] if "--screenshots" in sys.argv else None
    ensure_display()
    if not test_audio_ready(repo):
        print("SKIP: no PulseAudio installed")
        return 0

    work = tempfile.mkdtemp(prefix="sivra-app-modes-")
    # 120 BPM kicks with a noise burst on every off-beat: the spectrum is full across the
    # range, as music is, so every part of the spectrum floor moves.
    kick, noise, music = (os.path.join(work, n) for n in ("kicks.wav", "noise.wav", "music.wav"))
    write_kicks(kick)
    subprocess.run(["sox", "-n", "-r", "48000", "-c", "2", noise, "synth", "0.08", "pinknoise", "fade", "0", "0.08",
                    "0.07", "vol", "0.6", "pad", "0.25", "0.17", "repeat", "119"], check=True)
    subprocess.run(["sox", "-m", kick, noise, music], check=True)
    player = play_into_test_sink(music)
    proc, log, log_path = start_app(app, work)
    names = []
    try:
        start = start_visuals(proc, log_path, os.path.join(work, "start.png"))
        # The wall is up once the picture has left the start screen.
        names.append("ledwall.png")
        seen = {"ledWall": [poll_screen(os.path.join(work, "ledwall.png"), lambda img: difference(start, img) >= 0.2)]}
        for mode, key in MODES:
            subprocess.run(["xdotool", "key", key], check=True)
            # The theme's picture loads and its history fills (slowly on a busy machine):
            # pictures until one is lit and shows neither the wall nor a theme it must differ from.
            apart = [seen[m][0] for m in APART.get(mode, ())]
            names.append(f"{mode}-1.png")
            first = poll_screen(os.path.join(work, f"{mode}-1.png"),
                                lambda img: mean_brightness(img) >= 8 and difference(seen["ledWall"][0], img) >= 0.2
                                and all(difference(other, img) >= 0.2 for other in apart))
            seen[mode] = [first]
            # Two more, each once the picture has moved (for the modes that must move).
            for i in (2, 3):
                names.append(f"{mode}-{i}.png")
                seen[mode].append(poll_screen(os.path.join(work, f"{mode}-{i}.png"),
                                              lambda img: mode not in MUST_MOVE or difference(seen[mode][-1], img) >= 0.01))

        for mode, _ in MODES:
            first = seen[mode][0]
            brightness = mean_brightness(first)
            moving = max(difference(a, b) for a, b in zip(seen[mode], seen[mode][1:]))
            from_wall = difference(seen["ledWall"][0], first)
            print(f"{mode}: brightness {brightness:.1f}, changed from the LED wall {from_wall:.3f}, "
                  f"moving between pictures {moving:.3f}", flush=True)
            if brightness < 8:
                fail(f'"{mode}" draws (almost) nothing: mean brightness {brightness:.1f}')
            if from_wall < 0.2:
                fail(f'selecting "{mode}" left the LED wall on screen')
            if mode in MUST_MOVE and moving < 0.01:
                fail(f'"{mode}" does not move with the music')
        between = difference(seen["image"][0], seen["floor"][0])
        print(f"image -> floor: {between:.3f} of pixels changed", flush=True)
        if between < 0.2:
            fail("the image and floor modes look the same")

        proc.terminate()
        if proc.wait(timeout=60) != 0:
            fail(f"the application exited with {proc.returncode}")
        print("PASS")
        return 0
    finally:
        if shots:
            os.makedirs(shots, exist_ok=True)
            for name in names:
                if os.path.exists(os.path.join(work, name)):
                    shutil.copy(os.path.join(work, name), os.path.join(shots, name))
        if proc.poll() is None:
            proc.kill()
        player.kill()
        log.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
