#!/usr/bin/env bash
# Draws the themes' picture web/public/images/flower_girl.png (600 x 600) with ImageMagick:
# a girl's silhouette in profile under a wreath of flowers on a warm radial glow, all from
# plain shapes, so the picture is ours. The output is committed; run again only to change it.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$here/web/public/images/flower_girl.png"
convert_bin=/usr/bin/convert
[ -x "$convert_bin" ] || convert_bin=convert
mkdir -p "$(dirname "$out")"

# One flower: eight petals (ellipses turned around the centre) and a bright heart.
flower() { # cx cy radius petal-colour heart-colour
  local cx=$1 cy=$2 r=$3 petal=$4 heart=$5 draw="" a
  for a in 0 45 90 135 180 225 270 315; do
    draw+=" push graphic-context translate $cx,$cy rotate $a fill '$petal' ellipse $((r * 6 / 10)),0 $((r * 6 / 10)),$((r * 3 / 10)) 0,360 pop graphic-context"
  done
  draw+=" fill '$heart' circle $cx,$cy $((cx + r / 4)),$cy"
  printf '%s' "$draw"
}

draw="fill '#14060f' ellipse 300,640 190,170 0,360"                         # shoulders
draw+=" fill '#14060f' rectangle 262,400 338,520"                            # neck
draw+=" fill '#1c0814' ellipse 300,300 120,140 0,360"                        # head
draw+=" fill '#1c0814' polygon 405,290 440,330 402,352"                      # nose
draw+=" fill '#2a0b1e' ellipse 262,300 128,168 0,360"                        # hair
draw+=" fill '#2a0b1e' ellipse 210,430 60,120 0,360"                         # hair down the back
wreath=(
  "190 170 46 #ff4f7b #ffe066" "250 128 52 #ff8fb1 #fff3a0" "318 118 50 #ff3366 #ffd23f"
  "382 140 44 #ffb347 #fff0c0" "150 232 40 #d94cff #ffe066" "420 196 38 #ff6f91 #fff3a0"
  "128 306 34 #ff9671 #ffd23f"
)
for f in "${wreath[@]}"; do
  # shellcheck disable=SC2086
  draw+=" $(flower $f)"
done
# Loose petals drifting across the picture.
for p in "70 90 20" "520 80 -30" "540 300 40" "480 470 10" "90 500 -20" "60 360 60" "530 560 25"; do
  set -- $p
  draw+=" push graphic-context translate $1,$2 rotate $3 fill '#ff8fb1' ellipse 0,0 16,7 0,360 pop graphic-context"
done

"$convert_bin" -size 600x600 radial-gradient:'#ffb36b'-'#3a0a3f' \
  \( -size 600x600 gradient:'#ff5e8a80'-'#00000000' \) -compose over -composite \
  -draw "$draw" -blur 0x0.6 -strip "PNG24:$out"
ls -l "$out"
