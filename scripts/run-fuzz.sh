#!/usr/bin/env bash
# Runs every fuzzer's script (fuzz/<area>/run-*.sh) for a bounded time each:
#   scripts/run-fuzz.sh [seconds per fuzzer, default $SIVRA_FUZZ_SECONDS or 60]
# Each script builds its target with clang in build-fuzz/ and fails on any finding.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-${SIVRA_FUZZ_SECONDS:-60}}"
status=0
for script in "$here"/fuzz/*/run-*.sh; do
  [ -f "$script" ] || continue
  echo "--- $(basename "$script") for ${seconds}s"
  if ! bash "$script" "$seconds"; then
    echo "FAILED: $script"
    status=1
  fi
done
exit $status
