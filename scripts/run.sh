#!/usr/bin/env bash
# Installs what is missing, builds, and starts the application. Without a display it runs
# under a virtual one (Xvfb).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh"
if [ -n "${DISPLAY:-}" ]; then
  exec "$here/build/bin/tavrilume-sivra" "$@"
else
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$here/build/bin/tavrilume-sivra" "$@"
fi
