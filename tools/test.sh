#!/usr/bin/env bash
# Installs everything, builds, starts the local servers the tests need and runs every test.
# Extra arguments go to ctest (-L pages, -R Name, ...). At the end it prints the tests that were
# skipped and why, then where the time went. In CI (CI=true) a server that does not start fails
# the run, and so does a skipped test that tests/allowed_skips.txt does not name.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cores=$(nproc)
phase_start=$SECONDS
timings=()
phase_done() { timings+=("$1 $((SECONDS - phase_start)) s"); phase_start=$SECONDS; }
services_up=
finish() {
  local rc=$?
  if [ -n "$services_up" ]; then services_stop; fi
  local IFS=';'
  echo "timings: ${timings[*]:-}; total ${SECONDS} s on ${cores} cores (exit ${rc})"
  exit $rc
}
trap finish EXIT

bash "$here/setup.sh"
phase_done setup
source "$here/env.sh"
calderix_build
phase_done build
echo "compiler cache: $(ccache -s 2>/dev/null | grep -iE 'hits|misses' | tr -s ' ' | paste -sd ';' -)"
source "$here/services.sh"
services_up=1
services_start
phase_done services
cd "$CALDERIX_BUILD_DIR"
# Every skipped GoogleTest test and page flow appends its name and reason to the skip log.
export CALDERIX_SKIP_LOG="$CALDERIX_BUILD_DIR/test-skips.tsv"
junit="$CALDERIX_BUILD_DIR/test-results.xml"
: >"$CALDERIX_SKIP_LOG"
rm -f "$junit"
set +e
# One slot more than there are cores: integration tests and page flows spend much of their time
# waiting on a server or a browser.
ctest --output-on-failure --output-junit "$junit" --timeout 600 -j "${CALDERIX_JOBS:-$((cores + 1))}" "$@"
rc=$?
python3 "$here/test_skips.py" --junit "$junit" --log "$CALDERIX_SKIP_LOG" --allow "$CALDERIX_SRC/tests/allowed_skips.txt"
skips_rc=$?
set -e
if [ "$rc" = 0 ]; then rc=$skips_rc; fi
phase_done tests
exit $rc
