#!/usr/bin/env bash
# Configures and builds everything into build/ (the front end is built by CMake too).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# One compile more than the cores: on a quiet machine it builds as fast as one per core, and where
# other work shares the cores (a busy CI machine) the build keeps a larger share of them.
jobs="${SIVRA_JOBS:-$(($(nproc) + 1))}"
# The front-end step needs web/node_modules; a fresh clone has none (skipped when the front end
# is not rebuilt).
case " $* " in
  *" -DSIVRA_WEB_BUILD=OFF "*) ;;
  *) bash "$here/scripts/install-web-packages.sh" ;;
esac
# Ninja schedules a two-core build more tightly than make. A build folder keeps the generator it
# was made with.
generator=()
if [ ! -f "$here/build/CMakeCache.txt" ] && command -v ninja >/dev/null; then generator=(-G Ninja); fi
cmake -S "$here" -B "$here/build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$here/build" -j "$jobs"
