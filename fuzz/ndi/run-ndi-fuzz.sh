#!/usr/bin/env bash
# Builds the frame-server fuzz targets with clang and runs each for a bounded time.
#   fuzz/ndi/run-ndi-fuzz.sh [seconds per target, default 30]
# Exits non-zero when a target finds a crash; the crashing input is left in the work folder.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
seconds="${1:-30}"
build="${SIVRA_FUZZ_BUILD:-$here/build-fuzz}"

[ -f "$build/CMakeCache.txt" ] || cmake -S "$here" -B "$build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DSIVRA_BUILD_FUZZ=ON \
  -DSIVRA_BUILD_TESTS=OFF -DSIVRA_BUILD_BENCH=OFF -DSIVRA_BUILD_SHELL=OFF >/dev/null
cmake --build "$build" -j4 --target fuzz_ndi_frame_message fuzz_ndi_config_message

work="$(mktemp -d)"
trap 'rm -rf "$work/corpus-"*' EXIT
for target in ndi_frame_message ndi_config_message; do
  corpus="$work/corpus-$target"
  mkdir -p "$corpus"
  cp "$here/fuzz/ndi/corpus/$target/"* "$corpus/"
  echo "== fuzz_$target for ${seconds}s"
  limits=(-max_len=65536)
  # A config text is read as a stream: whatever its nesting, it must stay within a few
  # megabytes (the server caps config texts at 64 KiB).
  [ "$target" = ndi_config_message ] && limits=(-max_len=70000 -rss_limit_mb=2048 -malloc_limit_mb=16
                                                -dict="$here/fuzz/ndi/ndi_config_message.dict")
  (cd "$work" && "$build/bin/fuzz_$target" -max_total_time="$seconds" "${limits[@]}" -timeout=10 \
    -print_final_stats=1 "$corpus")
done
echo "fuzzing finished without findings"
