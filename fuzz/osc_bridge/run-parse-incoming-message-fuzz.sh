#!/usr/bin/env bash
# Builds the message reader's fuzzer with clang and runs it for a bounded time.
#   fuzz/osc_bridge/run-parse-incoming-message-fuzz.sh [seconds=60] [build folder=build-fuzz]
# Exits non-zero when the fuzzer finds a crash, a sanitizer report or a broken invariant;
# the reproducer is left in the build folder (crash-*, leak-*, timeout-*).
set -euo pipefail
seconds="${1:-60}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${2:-$here/build-fuzz}"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DSIVRA_BUILD_FUZZ=ON \
    -DSIVRA_BUILD_SHELL=OFF -DSIVRA_BUILD_TESTS=OFF -DSIVRA_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j4 --target parse_incoming_message_fuzz >/dev/null

# Work on a copy of the seeds so that the run's findings stay out of the repository.
corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
cp "$here/fuzz/osc_bridge/seeds/"* "$corpus/"
cd "$build"
"$build/bin/parse_incoming_message_fuzz" "$corpus" \
  -dict="$here/fuzz/osc_bridge/parse_incoming_message.dict" \
  -max_total_time="$seconds" -max_len=70000 -timeout=5 -rss_limit_mb=2048 -print_final_stats=1
