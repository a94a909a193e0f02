#!/usr/bin/env bash
# Runs a command with the servers the tests need: an X display (Xvfb, when DISPLAY is unset), a
# PulseAudio server with the test sink, and a JACK server for MIDI. Starts only what is missing
# and stops what it started. Combine with scripts/isolated-run.sh to run single tests beside
# other runs, e.g.
#   bash scripts/isolated-run.sh bash scripts/with-test-servers.sh ctest --test-dir build -R app_decks
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
services=("$here/scripts/start-test-audio.sh" "$here/scripts/start-test-midi.sh")
started=()
cleanup() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  for service in "${services[@]}"; do bash "$service" --stop >/dev/null 2>&1 || true; done
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 99); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 1280x720x24 -nolisten tcp -noreset >/tmp/sivra-xvfb.log 2>&1 &
      started+=("$!")
      export DISPLAY=":$n"
      break
    fi
  done
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
fi
for service in "${services[@]}"; do
  bash "$service" || echo "warning: $service failed"
done
"$@"
