#!/usr/bin/env bash
# Every side-by-side benchmark once, at sizes that finish in about a quarter of an hour on two
# cores, then one table of all their summary rows (see bench/README.md).
#
# Usage: bench/run_all.sh [BUILD_DIR]        (default: build/, brought up to date first)
#   CALDERIX_BENCH_ONLY=dynamodb,postgres    runs only the benchmarks whose names contain a word
#   CALDERIX_BENCH_SCALE=2                   multiplies every size (1 when unset)
# Each benchmark's whole output goes to $CALDERIX_BENCH_LOGS (a temporary folder when unset).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/.." && pwd)
build=${1:-$src/build}
scale=${CALDERIX_BENCH_SCALE:-1}
logs=${CALDERIX_BENCH_LOGS:-$(mktemp -d /tmp/calderix-bench-logs.XXXXXX)}
mkdir -p "$logs"
export CALDERIX_SOURCE_DIR="$src"

# The programs and pages are the default build; the benchmarks (and the tunnel benchmark's C++
# agent) are the `benchmarks` target, which the default build leaves out. Both are brought up to
# date here, so every row runs what the sources say; a folder not yet configured is configured first.
echo "building the program and the benchmarks into $build"
# shellcheck disable=SC1091
(source "$src/tools/env.sh" && export CALDERIX_BUILD_DIR="$build" &&
  { [ -f "$build/build.ninja" ] || calderix_build; } && ninja -C "$build" all benchmarks) \
  >"$logs/build.log" 2>&1 || { tail -30 "$logs/build.log"; exit 1; }

# shellcheck disable=SC1091
source "$src/tools/env.sh"
# shellcheck disable=SC1091
source "$src/tools/services.sh"
services_start >"$logs/services.log" 2>&1
trap services_stop EXIT

sized() { echo $(( $1 * scale )); }
wanted() {
  [ -z "${CALDERIX_BENCH_ONLY:-}" ] && return 0
  local word
  for word in ${CALDERIX_BENCH_ONLY//,/ }; do [[ $1 == *"$word"* ]] && return 0; done
  return 1
}

# bench NAME COMMAND...: runs one benchmark, keeps its output, says how it went.
bench() {
  local name=$1; shift
  wanted "$name" || return 0
  local t0=$SECONDS rc=0
  "$@" >"$logs/$name.log" 2>&1 || rc=$?
  printf '%-28s %4d s%s\n' "$name" $((SECONDS - t0)) "$([ $rc = 0 ] || echo "  (exit $rc: see $logs/$name.log)")"
}

b=$build/bench
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) cores"
bench json_reader "$b/bench_json_reader" --benchmark_min_time=0.2 --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
bench network_log_preview "$b/bench_network_log_preview" --benchmark_min_time=0.2 --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
bench secrets_canonical "$b/bench_secrets_canonical" --benchmark_min_time=0.2 --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
bench secrets_redact "$b/bench_secrets_redact" "$(sized 200000)"
bench postgres_split "$b/bench_postgres_split" "$(sized 1024)"
bench cloudwatch_metric_data "$b/bench_cloudwatch_metric_data" 500 "$(sized 20)"
bench event_stream "$b/bench_event_stream" "$(sized 100)"
bench bridge_roundtrip "$b/bench_bridge_roundtrip"
bench aws_signed_requests "$b/bench_aws_signed_requests" "$(sized 1000)"
[ -x "$b/bench_valkey_resp" ] && bench valkey_resp "$b/bench_valkey_resp" --benchmark_min_time=0.5
bench valkey_key "$b/bench_valkey_key" 500
bench dynamodb_scan "$b/bench_dynamodb_scan" "$(sized 20000)"
if [ -x "$b/bench_postgres_rows" ]; then
  bench postgres_rows "$b/bench_postgres_rows" "$(sized 2000000)"
  bench postgres_select1 sh "$here/postgres_select1.sh"
fi
bench s3_transfer "$b/bench_s3_transfer" "$(sized 256)"
bench kafka_read "$b/bench_kafka_read" "$(sized 200000)"
bench ssm_tunnel env CALDERIX_BENCH_AGENT=cpp CALDERIX_BENCH_ROWS=tunnel,streams,listener,tcp "$b/bench_ssm_tunnel" "$(sized 1024)"
bench parquet_preview "$b/bench_parquet_preview" "$(sized 5000000)"
bench alb "$here/alb_vs_goaccess.sh" "$(sized 256)" "$build"
for extra in "$here"/run_all.d/*.sh; do
  [ -f "$extra" ] || continue
  bench "$(basename "$extra" .sh)" bash "$extra" "$build"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

# pgbench is the third peer of the SELECT 1 row: ours against it, from the two logs.
if [ -f "$logs/postgres_rows.log" ] && [ -f "$logs/postgres_select1.log" ]; then
  ours=$(sed -n 's/^bench-row|PostgreSQL SELECT 1[^|]*|\([0-9.]*\) .*/\1/p' "$logs/postgres_rows.log")
  tps=$(sed -n 's/^tps = \([0-9.]*\).*/\1/p' "$logs/postgres_select1.log" | head -1)
  if [ -n "$ours" ] && [ -n "$tps" ]; then
    awk -v o="$ours" -v t="$tps" 'BEGIN { printf "bench-row|PostgreSQL SELECT 1 round trips (peer: pgbench -c1; target 0.8)|%d /s|%d /s|%.3f||\n", o, t, o / t }' \
      >>"$logs/postgres_select1.log"
  fi
fi

echo
python3 - "$logs" <<'PY'
import glob, os, sys
rows = []
for log in sorted(glob.glob(os.path.join(sys.argv[1], "*.log"))):
    for line in open(log, errors="replace"):
        if line.startswith("bench-row|"):
            rows.append(line.rstrip("\n").split("|")[1:7])
head = ["path", "ours", "peer", "lead", "ours' peak", "peer's peak"]
widths = [max(len(r[i]) if i < len(r) else 0 for r in rows + [head]) for i in range(6)]
def show(r):
    r = (r + [""] * 6)[:6]
    return " | ".join(c.ljust(widths[i]) if i == 0 else c.rjust(widths[i]) for i, c in enumerate(r))
print(show(head))
print("-+-".join("-" * w for w in widths))
for r in rows:
    print(show(r))
print(f"\n{len(rows)} rows; lead = how many times better ours is (peer time / our time, or our rate / the peer's)")
PY
echo "logs: $logs"
