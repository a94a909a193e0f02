#!/usr/bin/env bash
# Installs the front end's locked npm packages (web/node_modules) when they are missing or
# older than web/package-lock.json. Quiet and quick when they are current.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
web="$here/web"
[ -f "$web/package-lock.json" ] || exit 0
# npm writes node_modules/.package-lock.json at the end of every install: its age is the install's.
if [ ! -f "$web/node_modules/.package-lock.json" ] || [ "$web/package-lock.json" -nt "$web/node_modules/.package-lock.json" ]; then
  command -v npm >/dev/null || { echo "npm is missing: run scripts/install-deps.sh first" >&2; exit 1; }
  (cd "$web" && npm ci --no-audit --no-fund)
fi
