#!/usr/bin/env bash
# Starts what the audio capture tests need, and only what is missing (safe to run again):
#   - a PulseAudio server for this user (as root it must be told not to exit when idle),
#   - a null sink "sivra_test" (described "SivraTest", so its monitor is "Monitor of SivraTest")
#     as default sink, its monitor as default source,
#   - a silent stream kept playing into the sink: without one, a capture opened on an idle
#     null sink gets no data for its first one to two seconds.
# Exits 3 when no PulseAudio binary is installed. With --stop, stops the silent stream and the
# server if this script started them.
set -euo pipefail

SINK=${SIVRA_TEST_SINK:-sivra_test}
DESCRIPTION=${SIVRA_TEST_SINK_DESCRIPTION:-SivraTest}
LOG=${SIVRA_TEST_AUDIO_LOG:-/tmp/sivra-test-pulseaudio.log}
SILENCE_PID=${SIVRA_TEST_SILENCE_PID:-/tmp/sivra-test-silence.pid}
STARTED_SERVER=${SIVRA_TEST_AUDIO_MARK:-/tmp/sivra-test-pulseaudio.started}

if [ "${1:-}" = "--stop" ]; then
    if [ -f "$SILENCE_PID" ]; then
        kill -- "-$(cat "$SILENCE_PID")" 2>/dev/null || kill "$(cat "$SILENCE_PID")" 2>/dev/null || true
        rm -f "$SILENCE_PID"
    fi
    if [ -f "$STARTED_SERVER" ]; then
        pulseaudio --kill 2>/dev/null || true
        rm -f "$STARTED_SERVER"
    fi
    exit 0
fi

command -v pulseaudio >/dev/null || { echo "start-test-audio: pulseaudio is not installed" >&2; exit 3; }

if ! pactl info >/dev/null 2>&1; then
    pulseaudio --daemonize=yes --exit-idle-time=-1 --disallow-exit --log-target="file:$LOG" 2>/dev/null || true
    # A busy machine can take a while to start it: up to 30 s.
    for _ in $(seq 600); do
        pactl info >/dev/null 2>&1 && break
        sleep 0.05
    done
    pactl info >/dev/null 2>&1 || { echo "start-test-audio: the PulseAudio server did not start (see $LOG)" >&2; exit 1; }
    touch "$STARTED_SERVER"
fi

if ! pactl list short sinks | awk '{print $2}' | grep -qx "$SINK"; then
    pactl load-module module-null-sink "sink_name=$SINK" "sink_properties=device.description=$DESCRIPTION" \
        rate=48000 channels=2 >/dev/null
fi
pactl set-default-sink "$SINK"
pactl set-default-source "$SINK.monitor"

if ! { [ -f "$SILENCE_PID" ] && kill -0 "$(cat "$SILENCE_PID")" 2>/dev/null; }; then
    setsid bash -c "sox -q -n -r 48000 -c 2 -b 16 -e signed -t raw - synth 86400 sine 100 vol 0 \
        | pacat --latency-msec=10 -d '$SINK' --raw --rate=48000 --channels=2 --format=s16le" \
        </dev/null >/dev/null 2>&1 &
    echo $! >"$SILENCE_PID"
fi
echo "start-test-audio: PulseAudio ready, sink $SINK"
