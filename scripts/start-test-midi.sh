#!/usr/bin/env bash
# Starts a JACK server with the dummy driver so that MIDI works on machines without an ALSA
# sequencer (no /dev/snd/seq). Idempotent: does nothing when the sequencer exists or a JACK
# server already runs. With --stop, stops the server this script started.
#   JACK_DEFAULT_SERVER   the server name (default: JACK's own default)
set -uo pipefail
pidfile="${TMPDIR:-/tmp}/sivra-test-jackd-${JACK_DEFAULT_SERVER:-default}.pid"
server_args=()
[ -n "${JACK_DEFAULT_SERVER:-}" ] && server_args=(-n "$JACK_DEFAULT_SERVER")

running() { [ "$(jack_wait -c 2>/dev/null)" = "running" ]; }

if [ "${1:-}" = "--stop" ]; then
  if [ -f "$pidfile" ]; then
    pid="$(cat "$pidfile")"
    if kill -0 "$pid" 2>/dev/null && grep -q jackd "/proc/$pid/cmdline" 2>/dev/null; then
      kill "$pid"
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    fi
    rm -f "$pidfile"
  fi
  exit 0
fi

if [ -e /dev/snd/seq ]; then echo "MIDI: ALSA sequencer present, no JACK server needed"; exit 0; fi
command -v jackd >/dev/null || { echo "MIDI: jackd not installed (package jackd2)" >&2; exit 1; }
if running; then echo "MIDI: JACK server already running"; exit 0; fi

setsid jackd "${server_args[@]}" --no-realtime -t 10000 -d dummy -r 48000 -p 256 >"${TMPDIR:-/tmp}/sivra-test-jackd.log" 2>&1 </dev/null &
echo $! >"$pidfile"
if ! jack_wait -w -t 10 >/dev/null 2>&1 || ! running; then
  echo "MIDI: JACK server did not start; see ${TMPDIR:-/tmp}/sivra-test-jackd.log" >&2
  exit 1
fi
echo "MIDI: JACK server started (pid $(cat "$pidfile")); stop it with: bash $0 --stop"
