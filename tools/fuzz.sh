#!/usr/bin/env bash
# Runs one fuzz target for longer than its test does: tools/fuzz.sh TARGET SECONDS [libFuzzer options]
#   tools/fuzz.sh kafka_batch 600
# TARGET is a name from tests/fuzz/targets.cmake (ls build/tests/fuzz/*_fuzzer lists the built
# ones). New inputs collect in the build folder's scratch corpus for that target; the committed
# seeds are only read. A crash, leak, sanitizer report or slow input is written to
# build/tests/fuzz/TARGET-crash-… (or -leak-, -timeout-) and the script fails. The last lines of
# the run (executions, coverage) are printed at the end.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if (($# < 2)); then
  echo "usage: tools/fuzz.sh TARGET SECONDS [libFuzzer options]" >&2
  exit 2
fi
target=$1 seconds=$2
shift 2
build="${CALDERIX_BUILD_DIR:-$here/build}/tests/fuzz"
binary="$build/${target}_fuzzer"
if [ ! -x "$binary" ]; then
  echo "fuzz: $binary is not built (ninja -C ${CALDERIX_BUILD_DIR:-build} fuzz_$target; needs clang-14 and libclang-rt-14-dev)" >&2
  exit 2
fi
seeds="$here/tests/fuzz/corpus/$target"
[ "$target" = alb_log_line ] && seeds="$here/tests/alb/fuzz/corpus"
work="$build/corpus/$target"
mkdir -p "$work"
max_len=$(tr '\n' ' ' <"$here/tests/fuzz/targets.cmake" | grep -o "calderix_fuzz($target [^)]*)" |
  sed -n 's/.*MAX_LEN \([0-9]*\).*/\1/p')
log="$build/$target-fuzz.log"
status=0
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  "$binary" -max_total_time="$seconds" -max_len="${max_len:-4096}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$build/$target-" "$@" "$work" "$seeds" >"$log" 2>&1 || status=$?
grep -E "^#[0-9]+.*(DONE|cov:)" "$log" | tail -n 1
grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$log" || true
if ((status != 0)); then
  grep -E "ERROR|SUMMARY|runtime error|Test unit written" "$log" | head -n 20 >&2
  echo "fuzz: $target failed; the whole run is in $log" >&2
fi
exit "$status"
