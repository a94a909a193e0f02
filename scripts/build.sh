#!/usr/bin/env bash
# Configures and builds everything into build/ (the front end is built by CMake too).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${SIVRA_JOBS:-$(nproc)}"
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$here/build" -j "$jobs"
