#!/usr/bin/env bash
# Load-balancer access-log analysis beside its peers, one run, on generated lines:
#   (a) one core each: goaccess 1.7 (a full summary of the same log) and our line path on the same plain file;
#   (b) one core each: zcat of the .log.gz objects and our object path on them; then ours on 8 threads.
# Usage: bench/alb_vs_goaccess.sh [SIZE_MB] [BUILD_DIR]     (default 1024 MB, build)
set -euo pipefail
size=${1:-1024}
build=${2:-build}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/calderix-alb-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
python3 "$here/alb_generate_logs.py" "$work/all.log" "$size" --objects "$work/objects" 64
lines=$(wc -l <"$work/all.log")
mb=$(du -m "$work/all.log" | cut -f1)
echo "generated $lines lines, $mb MB plain, $(du -m "$work/objects" | cut -f1) MB in 64 .log.gz objects"

row() {  # name, command...: wall time and peak RSS of one command
  local name=$1; shift
  local t0 t1 rss
  t0=$(date +%s.%N)
  /usr/bin/time -f '%M' -o "$work/rss" "$@" >/dev/null 2>&1 || true
  t1=$(date +%s.%N)
  rss=$(tail -1 "$work/rss")
  python3 - "$name" "$t0" "$t1" "$lines" "$mb" "$rss" <<'PY'
import sys
name, t0, t1, lines, mb, rss = sys.argv[1:]
s = float(t1) - float(t0)
print(f"{name:58s} {s:8.2f} s {int(lines)/s:12.0f} lines/s {float(mb)/s:8.1f} MB/s  peak RSS {rss} KiB")
PY
}

if command -v goaccess >/dev/null; then
  row "(a) goaccess --log-format=AWSALB, a full summary, 1 core" \
    taskset -c 0 goaccess "$work/all.log" --log-format=AWSALB --no-global-config -o "$work/report.json"
fi
row "(a) calderix line path, 1 core" taskset -c 0 "$build/bench/bench_alb_lines" "$work/all.log"
row "(b) zcat of the objects, 1 core" taskset -c 0 sh -c "zcat $work/objects/*.log.gz"
row "(b) calderix object path, 1 core" taskset -c 0 "$build/bench/bench_alb_lines" --objects "$work/objects" 1
row "(b) calderix object path, 8 threads" "$build/bench/bench_alb_lines" --objects "$work/objects" 8
