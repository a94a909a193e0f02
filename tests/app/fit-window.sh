#!/usr/bin/env bash
# Sizes the first window of an application process to the X screen:
#   bash tests/app/fit-window.sh PID
# The application asks for a 1920x1080 window whatever the screen. The test display is smaller,
# so that the software renderer draws fewer pixels per frame (the application tests spend most
# of their time waiting on frames), and the screen-grab checks need the window to cover the
# screen. Gives up quietly when no window shows within a minute (the process may be meant to fail).
set -uo pipefail
pid="$1"
win=$(timeout 60 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -1)
[ -n "$win" ] || exit 0
read -r width height < <(xdotool getdisplaygeometry)
eval "$(xdotool getwindowgeometry --shell "$win")"
# A synchronous resize to the size the window already has would wait out xdotool's own bound.
[ "$WIDTH" = "$width" ] && [ "$HEIGHT" = "$height" ] && exit 0
xdotool windowsize --sync "$win" "$width" "$height"
