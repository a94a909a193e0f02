#!/usr/bin/env bash
# Makes the small looping clips of the bundled video library and its manifest.
# The clips are generated (at a low size, then scaled up so they compress well) test patterns with motion, so the library ships no third-party
# footage and stays a few hundred kilobytes. Every clip is H.264 in MP4 with the moov box
# first (faststart) and an avcC configuration box, which the WebCodecs player needs.
# Usage: scripts/make-video-library.sh [output folder]   (default: resources/_up_/video-library)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$here/resources/_up_/video-library}"
command -v ffmpeg >/dev/null || { echo "ffmpeg is required (apt-get install ffmpeg)" >&2; exit 1; }

mkdir -p "$out"

# clip <relative path> <width> <height> <seconds> <lavfi source>
clip() {
  local rel="$1" w="$2" h="$3" secs="$4" src="$5"
  mkdir -p "$out/$(dirname "$rel")"
  ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "$src" -t "$secs" \
    -vf "scale=${w}:${h}:flags=bilinear,format=yuv420p" -r 30 \
    -c:v libx264 -profile:v main -preset veryfast -crf 46 -g 30 -bf 0 \
    -movflags +faststart -an "$out/$rel"
}

clip "tavrilume-girl.mp4"             1280 720 3 "testsrc2=size=320x180:rate=30"
clip "01 - Neon Sweep.mp4"            854  480 2 "mandelbrot=size=214x120:rate=30"
clip "Classic 4x3.mp4"                640  480 2 "testsrc=size=640x480:rate=30"
clip "party/Laser Grid.mp4"           640  360 3 "testsrc=size=320x180:rate=30,hue=h=t*120,negate"
clip "party/02 – Strobe Bars.mp4"     960  540 2 "smptehdbars=size=960x540:rate=30,hue=h=t*180"
clip "party/after hours/Slow Drift.mp4" 640 360 4 "gradients=size=640x360:rate=30:speed=0.05"

# The manifest lists every clip by its path relative to the library folder, "/" separated.
( cd "$out" && find . -type f \( -iname '*.mp4' -o -iname '*.webm' -o -iname '*.mov' \) \
    | sed 's|^\./||' | LC_ALL=C sort ) \
  | python3 -c 'import json,sys; print(json.dumps([l.rstrip("\n") for l in sys.stdin], ensure_ascii=False, indent=2))' \
  > "$out/manifest.json"

echo "video library written to $out"
