#!/usr/bin/env bash
# Runs a command (by default the whole test run) in its own network namespace with its own /tmp,
# /dev/shm and home folder, so that several test runs can share one machine: the fixed ports
# (9900, 9998, 9999, 3000), the X display, the PulseAudio and JACK servers and the log folder are
# then private to each run. Needs root (unshare). The working folder must not lie under /tmp.
#
#   bash scripts/isolated-run.sh [--cores 0,1] [--busy] [command ...]
#
# --cores pins the run (and everything it starts) to those cores; --busy adds a busy loop pinned
# to the first of them for the length of the run, to see how the suite holds on a loaded machine.
# With no command it installs the packages (outside, where the registries are reached), then
# runs .ci/run inside.
set -euo pipefail
cores=""; busy=0
while [ $# -gt 0 ]; do
  case "$1" in
    --cores) cores="$2"; shift 2 ;;
    --busy) busy=1; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done
# The namespace has no network beyond loopback: packages are installed before entering it.
if [ $# -eq 0 ]; then
  bash scripts/install-deps.sh
  set -- bash .ci/run
fi
case "$PWD/" in /tmp/*) echo "isolated-run: run it from a folder outside /tmp" >&2; exit 2 ;; esac

inner=$(cat <<'EOF'
set -e
ip link set lo up
mount --make-rprivate /
mount -t tmpfs -o size=8g tmpfs /tmp
mount -t tmpfs tmpfs /dev/shm
mkdir -p /tmp/home /tmp/run && chmod 700 /tmp/run
export HOME=/tmp/home XDG_RUNTIME_DIR=/tmp/run
unset DISPLAY PULSE_SERVER JACK_DEFAULT_SERVER XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME
if [ "$SIVRA_ISOLATED_BUSY" = 1 ]; then
  first=${SIVRA_ISOLATED_CORES%%,*}
  taskset -c "${first:-0}" sh -c 'while :; do :; done' &
  busy_pid=$!
  trap 'kill $busy_pid 2>/dev/null || true' EXIT
fi
"$@"
EOF
)
export SIVRA_ISOLATED_BUSY=$busy SIVRA_ISOLATED_CORES=$cores
if [ -n "$cores" ]; then
  exec taskset -c "$cores" unshare -n -m --propagation private bash -c "$inner" isolated-run "$@"
fi
exec unshare -n -m --propagation private bash -c "$inner" isolated-run "$@"
