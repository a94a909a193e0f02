#!/usr/bin/env python3
"""The shader probe inside the application's web view (WebKitGTK): every registered material
compiles and links in WebGL 2, and rendered pixels match the materials' formulas computed on
the CPU (web/tests/e2e/harness/shader-probe.html, the same page the Chromium test runs).

    app_shader_probe_e2e.py <tavrilume-sivra> <repository root>
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from app_harness import ensure_display, fail  # noqa: E402
from harness_page import PageError, run_page_in_app  # noqa: E402


NINE = ("SnowflakeMaterial", "RedParticleMaterial", "SpiralMaterial", "VortexMaterial", "SphereMaterial",
        "VideoOverlayMaterial", "ImageBackgroundMaterial", "FloorCymaticMaterial", "WallCymaticMaterial")


def main():
    app, repo = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    ensure_display("1280x720")
    try:
        report = run_page_in_app(app, repo, "tests/e2e/harness/shader-probe.html", timeout=120)
    except PageError as e:
        fail(str(e))
    if report.get("error"):
        fail(f"the probe could not run: {report['error']}")
    print(f"WebGL 2: {report['webgl2']}, renderer: {report['renderer']}", flush=True)
    if not report["webgl2"]:
        fail("no WebGL 2 context")
    broken = [c for c in report["compile"] if not c["ok"]]
    print(f"materials built: {len(report['compile']) - len(broken)} of {len(report['compile'])}", flush=True)
    missing = [n for n in NINE if n not in {c["name"] for c in report["compile"]}]
    if missing:
        fail(f"materials not probed: {missing}")
    if broken:
        fail("materials that do not build:\n" + "\n".join(f"{c['name']}: {c['log']}" for c in broken))
    wrong = [p for p in report["pixels"] if not p["ok"]]
    print(f"pixels matching their formula: {len(report['pixels']) - len(wrong)} of {len(report['pixels'])}", flush=True)
    if wrong:
        fail("pixels off their formula:\n" + "\n".join(
            f"{p['name']} {p['label']} at {p['pixel']}: got {[round(v, 4) for v in p['got']]} "
            f"want {[round(v, 4) for v in p['want']]}" for p in wrong))
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
