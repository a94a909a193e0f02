#!/usr/bin/env bash
# Sizes the main window of an application process to the X screen (again when it has grown since):
#   bash tests/app/fit-window.sh PID
# The application asks for a 1920x1080 window whatever the screen. The test display is smaller,
# so that the software renderer draws fewer pixels per frame (the application tests spend most
# of their time waiting on frames), and the screen-grab checks need the window to cover the
# screen. Gives up quietly when no window shows within a minute (the process may be meant to fail).
set -uo pipefail
pid="$1"
wins=$(timeout 60 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null)
[ -n "$wins" ] || exit 0
# The process can show more than one window (a tooltip, a helper): the largest is the main one.
win=""; area=-1
for w in $wins; do
  eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)" || continue
  if [ $((WIDTH * HEIGHT)) -gt "$area" ]; then win=$w; area=$((WIDTH * HEIGHT)); fi
done
[ -n "$win" ] || exit 0
read -r width height < <(xdotool getdisplaygeometry)
eval "$(xdotool getwindowgeometry --shell "$win")"
# A synchronous resize to the size the window already has would wait out xdotool's own bound.
[ "$WIDTH" = "$width" ] && [ "$HEIGHT" = "$height" ] && exit 0
xdotool windowsize --sync "$win" "$width" "$height"
