#!/usr/bin/env bash
# Generates the front end's static files under web/public from Debian tools:
#   ffmpeg (libvpx-vp9, libx264), ImageMagick, fonts-roboto-unhinted, woff2; Node with web/node_modules.
# The output is committed; run this again only to change the artwork. Name parts to redraw only
# those (fonts, logo, hero, model), e.g. `scripts/make-web-assets.sh logo`; no name redraws all.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
public="$here/web/public"
font_ttf=/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Black.ttf
convert_bin=/usr/bin/convert
[ -x "$convert_bin" ] || convert_bin=convert

for tool in ffmpeg woff2_compress; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done
[ -f "$font_ttf" ] || { echo "missing font: $font_ttf (fonts-roboto-unhinted)" >&2; exit 1; }

parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(fonts logo hero model)
wanted() { [[ " ${parts[*]} " == *" $1 "* ]]; }

mkdir -p "$public/fonts"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# --- Roboto Black as woff2 (declared by the style sheet) ---
if wanted fonts; then
cp "$font_ttf" "$work/Roboto-Black.ttf"
woff2_compress "$work/Roboto-Black.ttf" >/dev/null
cp "$work/Roboto-Black.woff2" "$public/fonts/Roboto-Black.woff2"
fi

# --- 375 x 150 logo: the word mark in red on transparent, a thin underline, then the product ---
# The word mark's letters fill rows 39..86 and "S I V R A" rows 107..122: the line sits in the
# gap between them, clear of both.
if wanted logo; then
"$convert_bin" -size 375x150 xc:none \
  -font "$font_ttf" -pointsize 64 -fill '#dc2626' -gravity center -annotate +0-12 'TAVRILUME' \
  -font "$font_ttf" -pointsize 20 -fill '#ffffff' -gravity center -annotate +0+40 'S I V R A' \
  -fill '#dc2626' -draw 'rectangle 60,95 315,98' \
  -strip "PNG32:$public/tavrilume_logo.png"
fi

if wanted hero; then
# --- start-screen background: 8 s seamless loop of slow red rings and a sweeping glow ---
# Every term is periodic in 8 s (2*PI*t/8), so the last frame leads back into the first.
# Drawn at 320x180 and scaled up: soft shapes need no more detail, and encode small.
expr_r='clip(40+120*pow(0.5+0.5*sin(hypot(X-160,Y-90)/9-2*PI*T/2),3)*exp(-hypot(X-160,Y-90)/110)+70*exp(-pow((X-160-120*sin(2*PI*T/8))/60,2)-pow((Y-90)/70,2)),0,255)'
expr_g='clip(8+30*pow(0.5+0.5*sin(hypot(X-160,Y-90)/9-2*PI*T/2),3)*exp(-hypot(X-160,Y-90)/90),0,255)'
expr_b='clip(20+50*exp(-pow((X-160+120*sin(2*PI*T/8))/50,2)-pow((Y-90)/60,2)),0,255)'
ffmpeg -hide_banner -loglevel error -y \
  -f lavfi -i "color=c=black:s=320x180:r=24:d=8,format=rgb24,geq=r='$expr_r':g='$expr_g':b='$expr_b'" \
  -vf "scale=1280:720:flags=bicubic,gblur=sigma=2,format=yuv420p" \
  -c:v rawvideo -f nut "$work/hero.nut"

ffmpeg -hide_banner -loglevel error -y -i "$work/hero.nut" \
  -c:v libvpx-vp9 -b:v 0 -crf 45 -row-mt 1 -deadline good -cpu-used 2 -an \
  "$public/tavrilume-girl-hero.webm"
ffmpeg -hide_banner -loglevel error -y -i "$work/hero.nut" \
  -c:v libx264 -preset slow -crf 30 -profile:v main -pix_fmt yuv420p -movflags +faststart -an \
  "$public/tavrilume-girl-hero.mp4"

fi

# --- the default model of the point cloud: a generated torus knot as binary glTF ---
if wanted model; then
node "$here/web/tooling/makeModel.mjs" "$public/tavrilume_3d.glb"
fi

ls -l "$public/fonts/Roboto-Black.woff2" "$public/tavrilume_logo.png" \
  "$public/tavrilume-girl-hero.webm" "$public/tavrilume-girl-hero.mp4" "$public/tavrilume_3d.glb"
