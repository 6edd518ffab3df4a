#!/usr/bin/env bash
# Installs everything, builds, starts the local servers the tests need and runs every test.
# Extra arguments go to ctest (-L pages, -R Name, ...); CALDERIX_TEST_JOBS bounds ctest's -j. At
# the end it prints the tests that were skipped and why, then where the time went. In CI
# (CI=true) a server that does not start fails the run, and so does a skipped test that
# tests/allowed_skips.txt does not name.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cores=$(nproc)
# Each phase's own wall time; the last line names the phase that failed or was stopped, and the
# status the run really ends with (128 + the signal's number when a signal stopped it).
phase=setup
phase_start=$SECONDS
timings=()
phase_next() { timings+=("$phase $((SECONDS - phase_start)) s"); phase=$1; phase_start=$SECONDS; }
services_up=
stopped_by=
finish() {
  local rc=$?
  trap - EXIT INT TERM HUP
  if [ -n "$stopped_by" ]; then rc=$((128 + $(kill -l "$stopped_by"))); fi
  if [ -n "$services_up" ]; then services_stop || true; fi
  if [ -n "$stopped_by" ]; then
    timings+=("$phase stopped by SIG$stopped_by after $((SECONDS - phase_start)) s")
  elif [ "$rc" != 0 ]; then
    timings+=("$phase failed after $((SECONDS - phase_start)) s")
  else
    timings+=("$phase $((SECONDS - phase_start)) s")
  fi
  local line="" t
  for t in "${timings[@]}"; do line+="$t; "; done
  echo "timings: ${line}total ${SECONDS} s on ${cores} cores (exit ${rc})"
  exit "$rc"
}
trap finish EXIT
for signal in INT TERM HUP; do
  # shellcheck disable=SC2064  # the signal's name goes in now
  trap "stopped_by=$signal; exit" "$signal"
done

bash "$here/setup.sh"
phase_next build
source "$here/env.sh"
calderix_build
phase_next services
echo "compiler cache: $(ccache -s 2>/dev/null | grep -iE 'hits|misses' | tr -s ' ' | paste -sd ';' -)"
source "$here/services.sh"
services_up=1
services_start
phase_next tests
cd "$CALDERIX_BUILD_DIR"
# Every skipped GoogleTest test and page flow appends its name and reason to the skip log.
export CALDERIX_SKIP_LOG="$CALDERIX_BUILD_DIR/test-skips.tsv"
junit="$CALDERIX_BUILD_DIR/test-results.xml"
: >"$CALDERIX_SKIP_LOG"
rm -f "$junit"
set +e
# One slot more than there are cores: integration tests and page flows spend much of their time
# waiting on a server or a browser.
ctest --output-on-failure --output-junit "$junit" --timeout 600 -j "${CALDERIX_TEST_JOBS:-${CALDERIX_JOBS:-$((cores + 1))}}" "$@"
rc=$?
python3 "$here/test_skips.py" --junit "$junit" --log "$CALDERIX_SKIP_LOG" --allow "$CALDERIX_SRC/tests/allowed_skips.txt"
skips_rc=$?
set -e
if [ "$rc" = 0 ]; then rc=$skips_rc; fi
exit $rc
