#!/usr/bin/env bash
# Installs everything, builds, starts the local servers the tests need and runs every test. Run as
# root (sudo) in a checkout another user owns, it goes on as that owner once setup is done.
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

if [ -n "${CALDERIX_SETUP_DONE:-}" ]; then
  # Setup ran as root, and the run went on as the checkout's owner (tools/owner.sh).
  SECONDS=$CALDERIX_SETUP_DONE
  unset CALDERIX_SETUP_DONE
else
  bash "$here/setup.sh"
  source "$here/owner.sh"
  calderix_go_on_as_owner test "$here/test.sh" "$@"
fi
phase_next build
source "$here/env.sh"
# A few tests open a crowd of connections (a thousand and more) from their own process: the soft
# limit of open files a user's session starts with (1024) is raised to the hard limit.
ulimit -Sn "$(ulimit -Hn)" 2>/dev/null || true

# --unity-batch N (1: file by file) and --sanitize (ASan and UBSan): the core library and the unit
# tests built another way, in a folder of their own (build-check-batchN/, build-check-sanitize/), and
# the unit tests run there.
# What a unit test shows must not depend on how the files were batched. Both together work too.
check_args=() check_name= check_dir="$CALDERIX_SRC/build-check"
while [ $# -gt 0 ]; do
  case "$1" in
    --unity-batch)
      [[ "${2:-}" =~ ^[1-9][0-9]*$ ]] || { echo "--unity-batch takes a number of files" >&2; exit 2; }
      if [ "$2" = 1 ]; then check_args+=(-DCALDERIX_UNITY=OFF); else
        check_args+=(-DCALDERIX_UNITY=ON -DCALDERIX_CORE_UNITY_BATCH="$2" -DCALDERIX_TEST_UNITY_BATCH="$2"); fi
      check_name+=" batch $2"; check_dir+="-batch$2"; shift 2 ;;
    --sanitize)
      # Leaks are not looked for: GLib's and DuckDB's caches held to the end would be all it finds.
      check_args+=(-DCALDERIX_SANITIZE=ON); check_name+=" ASan+UBSan"; check_dir+="-sanitize"; shift ;;
    *) break ;;
  esac
done
if [ -n "$check_name" ]; then
  phase="build (${check_name# })"
  export ASAN_OPTIONS="detect_leaks=0:${ASAN_OPTIONS:-}" UBSAN_OPTIONS="print_stacktrace=1:${UBSAN_OPTIONS:-}"
  mkdir -p "$check_dir"
  cmake -S "$CALDERIX_SRC" -B "$check_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCALDERIX_DEBUG_INFO=OFF \
    -DCALDERIX_QUICK_TEST_BUILD=ON -DCALDERIX_BUILD_PAGES=OFF -DCALDERIX_WITH_GTK=ON \
    -DCALDERIX_UNITY=ON -DCALDERIX_CORE_UNITY_BATCH=32 -DCALDERIX_TEST_UNITY_BATCH=16 -DCALDERIX_SANITIZE=OFF \
    "${check_args[@]}" >"$check_dir/configure.log" 2>&1 || { cat "$check_dir/configure.log"; exit 1; }
  # The unit tests, the programs some of them start, and the binaries ci_peers_check and
  # login_item_upgrade run.
  mapfile -t unit_targets < <(ninja -C "$check_dir" -t targets all |
    sed -n 's/^\(unit_[a-z0-9_]*\|calderix\|calderix-headless\|calderix-widgets\|itest_ec2\|login_item_probe\|cold_throw[a-z_]*\): phony$/\1/p')
  ninja -C "$check_dir" -j "${CALDERIX_JOBS:-$cores}" calderix_core "${unit_targets[@]}"
  phase_next tests
  cd "$check_dir"
  set +e
  ctest --output-on-failure --no-tests=error --timeout 600 -j "${CALDERIX_JOBS:-$((cores + 1))}" -L unit "$@"
  rc=$?
  set -e
  exit $rc
fi

calderix_build
# The skip report: the skipped tests and flows, and the suites expected here but not registered
# (tests/expected_tests.txt: a page, smoke, toolchain or fuzz suite whose tools were missing when
# CMake ran), each failing a CI run unless tests/allowed_skips.txt allows it.
cd "$CALDERIX_BUILD_DIR"
skip_log="$CALDERIX_BUILD_DIR/test-skips.tsv"
junit="$CALDERIX_BUILD_DIR/test-results.xml"
registered="$CALDERIX_BUILD_DIR/registered-tests.json"
: >"$skip_log"
rm -f "$junit"
ctest --show-only=json-v1 >"$registered" 2>/dev/null || rm -f "$registered"
skip_report=(python3 "$here/test_skips.py" --log "$skip_log" --allow "$CALDERIX_SRC/tests/allowed_skips.txt"
  --expected "$CALDERIX_SRC/tests/expected_tests.txt" --registered "$registered")
# Arguments that select no test are a typo more likely than a wish: the run fails, it does not
# pass on nothing.
selected=$(ctest -N "$@" 2>/dev/null | sed -n 's/^Total Tests: //p')
if [ "${selected:-0}" = 0 ]; then
  phase_next tests
  echo "test: no test matches '$*', so none ran ('ctest -N' in $CALDERIX_BUILD_DIR lists them, 'ctest -N -L LABEL' those of a label)"
  "${skip_report[@]}" -- "$@" || true
  exit 1
fi
phase_next services
echo "compiler cache: $(ccache -s 2>/dev/null | grep -iE 'hits|misses' | tr -s ' ' | paste -sd ';' -)"
source "$here/services.sh"
services_up=1
services_start
phase_next tests
# Every skipped GoogleTest test and page flow appends its name and reason to the skip log (the
# local servers started without it: tools/test_leftovers.sh tells them from what a test left).
export CALDERIX_SKIP_LOG="$skip_log"
set +e
# One slot more than there are cores: integration tests and page flows spend much of their time
# waiting on a server or a browser.
ctest --output-on-failure --no-tests=error --output-junit "$junit" --timeout 600 -j "${CALDERIX_TEST_JOBS:-${CALDERIX_JOBS:-$((cores + 1))}}" "$@"
rc=$?
"${skip_report[@]}" --junit "$junit" -- "$@"
skips_rc=$?
bash "$here/test_leftovers.sh" "CALDERIX_SKIP_LOG=$CALDERIX_SKIP_LOG"
leftovers_rc=$?
set -e
if [ "$rc" = 0 ]; then rc=$skips_rc; fi
if [ "$rc" = 0 ]; then rc=$leftovers_rc; fi
exit $rc
