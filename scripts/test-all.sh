#!/usr/bin/env bash
# Installs what is missing, builds, starts the servers the tests need (X display, PulseAudio,
# JACK) unless they already run (scripts/with-test-servers.sh), and runs every test: C++
# through CTest, the front end through Vitest, and the end-to-end tests in headless Chromium.
# Stops what it started. SIVRA_TEST_JOBS sets how many CTest runs at once (default: the cores
# plus one; tests sharing a port or a server hold a lock).
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

if [ "${1:-}" != "--with-servers" ]; then
  bash scripts/install-deps.sh || { echo "dependency install failed"; exit 1; }
  bash scripts/build.sh || { echo "build failed"; exit 1; }
  # The display, sound and MIDI servers: started when missing, stopped afterwards.
  exec bash scripts/with-test-servers.sh bash "$here/scripts/test-all.sh" --with-servers
fi

passed=0; failed=0; status=0
started=$SECONDS
stage() { # a stage's heading, with the minutes since the tests began: where a slow run's time went
  echo "=== $1 (at $(((SECONDS - started) / 60)) min) ==="
}
count() { # adds "P F" to the totals
  passed=$((passed + $1)); failed=$((failed + $2))
}

# Beside CTest run the front-end unit tests, then the bounded fuzzing: CTest's tests inside the
# application take the display one at a time, and these fill what the cores have left (the
# fuzzers run for a fixed time whatever their share). The unit tests open no real socket
# (web/testing/refusedSockets.ts), so the bridges CTest's tests hold open cannot reach them.
side() {
  (cd web && npx vitest run --reporter=default --passWithNoTests) >/tmp/sivra-vitest.log 2>&1
  echo $? >/tmp/sivra-vitest.rc
  if [ -f scripts/run-fuzz.sh ]; then
    bash scripts/run-fuzz.sh >/tmp/sivra-fuzz.log 2>&1
    echo $? >/tmp/sivra-fuzz.rc
  fi
}
rm -f /tmp/sivra-vitest.rc /tmp/sivra-fuzz.rc
side &
side_pid=$!

stage "C++ tests (CTest), with the front-end unit tests and the fuzzing beside it"
ctest --test-dir build --output-on-failure -j "${SIVRA_TEST_JOBS:-$(($(nproc) + 1))}" --timeout 300 2>&1 | tee /tmp/sivra-ctest.log
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
if line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' /tmp/sivra-ctest.log | tail -1); then
  f=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
  t=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  count $((t - f)) "$f"
fi

wait "$side_pid"
stage "Front-end unit tests (Vitest), run beside CTest"
cat /tmp/sivra-vitest.log
[ "$(cat /tmp/sivra-vitest.rc 2>/dev/null)" = 0 ] || status=1
if line=$(sed 's/\x1b\[[0-9;]*m//g' /tmp/sivra-vitest.log | grep -E '^ +Tests +' | tail -1); then
  p=$(grep -oE '[0-9]+ passed' <<<"$line" | grep -oE '[0-9]+' || echo 0)
  f=$(grep -oE '[0-9]+ failed' <<<"$line" | grep -oE '[0-9]+' || echo 0)
  count "${p:-0}" "${f:-0}"
else
  count 0 1 # no summary: the run itself failed
fi

if [ -f scripts/run-fuzz.sh ]; then
  stage "Fuzzing (bounded), run beside CTest"
  tail -40 /tmp/sivra-fuzz.log
  if [ "$(cat /tmp/sivra-fuzz.rc 2>/dev/null)" = 0 ]; then count 1 0; else count 0 1; status=1; fi
fi

if [ -f web/tests/e2e/run.mjs ]; then
  stage "End-to-end tests (headless Chromium)"
  # The build above made dist/; CTest built the test pages.
  pages="$here/build/tests/app/test-pages"
  [ -f "$pages/tests/e2e/harness/engine.html" ] || pages=""
  (cd web && E2E_SKIP_BUILD=1 SIVRA_TEST_PAGES="$pages" npm run --silent e2e) 2>&1 | tee /tmp/sivra-e2e.log
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  # Node's test runner closes with "# pass N" / "# fail N" (or "ℹ pass N" in its spec form).
  p=$(grep -E '^(#|ℹ) pass [0-9]+' /tmp/sivra-e2e.log | tail -1 | grep -oE '[0-9]+$' || echo 0)
  f=$(grep -E '^(#|ℹ) fail [0-9]+' /tmp/sivra-e2e.log | tail -1 | grep -oE '[0-9]+$' || echo 0)
  count "${p:-0}" "${f:-0}"
fi

echo "tests took $(((SECONDS - started) / 60)) min"
echo "summary: $passed passed, $failed failed"
exit $status
