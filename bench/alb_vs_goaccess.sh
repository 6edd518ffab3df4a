#!/usr/bin/env bash
# Load-balancer access-log analysis beside its peers, one run, on generated lines:
#   (a) one core each: goaccess 1.7 (a full summary of the same log) and our line path on the same plain file;
#   (b) one core each: zcat of the .log.gz objects and our object path on them; then both on 8 threads;
#   (c) end to end: get_alb_log_insights through calderix-headless --invoke, the objects in s3rver and the
#       load balancer's attributes from the fake AWS endpoint.
# Usage: bench/alb_vs_goaccess.sh [SIZE_MB] [BUILD_DIR]     (default 1024 MB, build)
# The one-core rows run on the first core this script may use (CALDERIX_BENCH_CORE picks another),
# so a caller's `taskset` keeps them off the cores it leaves out.
set -euo pipefail
size=${1:-1024}
build=${2:-build}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/calderix-alb-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
core=${CALDERIX_BENCH_CORE:-$(python3 -c 'import os; print(min(os.sched_getaffinity(0)))')}
# The lines end a few minutes ago, so the end-to-end row can read them as a window of the last hours.
start=$(date -u -d "@$(( $(date +%s) - 4 * 3600 ))" +%Y-%m-%dT%H:%M:00Z)
python3 "$here/alb_generate_logs.py" "$work/all.log" "$size" --start "$start" --objects "$work/objects" 64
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
  printf '%s\t%s\t%s\n' "$name" "$(awk "BEGIN { print $t1 - $t0 }")" "$rss" >>"$work/rows"
}

# bench_row OURS PEER PATH: the summary line bench/run_all.sh gathers, from two rows above.
bench_row() {
  python3 - "$work/rows" "$@" <<'PY'
import sys
rows = {}
for line in open(sys.argv[1]):
    name, s, rss = line.rstrip("\n").split("\t")
    rows[name] = (float(s), int(rss) / 1024 if rss.isdigit() else -1)
ours, peer, path = sys.argv[2:5]
if ours in rows and peer in rows:
    (os_, om), (ps, pm) = rows[ours], rows[peer]
    print(f"bench-row|{path}|{os_:.2f} s|{ps:.2f} s|{ps / os_:.3f}|{om:.1f} MiB|{pm:.1f} MiB")
PY
}

if command -v goaccess >/dev/null; then
  row "(a) goaccess --log-format=AWSALB, a full summary, 1 core" \
    taskset -c "$core" goaccess "$work/all.log" --log-format=AWSALB --no-global-config -o "$work/report.json"
fi
row "(a) calderix line path, 1 core" taskset -c "$core" "$build/bench/bench_alb_lines" "$work/all.log"
row "(b) zcat of the objects, 1 core" taskset -c "$core" sh -c "zcat $work/objects/*.log.gz"
row "(b) calderix object path, 1 core" taskset -c "$core" "$build/bench/bench_alb_lines" --objects "$work/objects" 1
row "(b) zcat of the objects, 8 processes" sh -c "ls $work/objects/*.log.gz | xargs -P 8 -n 8 zcat"
row "(b) calderix object path, 8 threads" "$build/bench/bench_alb_lines" --objects "$work/objects" 8
bench_row "(a) calderix line path, 1 core" "(a) goaccess --log-format=AWSALB, a full summary, 1 core" \
  "ALB line path, ${mb} MB, one core (peer: goaccess; target 20x)"
bench_row "(b) calderix object path, 1 core" "(b) zcat of the objects, 1 core" \
  "ALB object path, gzip objects, one core (peer: zcat; target 0.5x)"

# (c) End to end through s3rver and the fake endpoint.
headless=$(find "$build" -name calderix-headless -type f -perm -u+x | head -1)
s3rver="$here/../node_modules/.bin/s3rver"
if [ -z "$headless" ] || [ ! -x "$s3rver" ]; then
  echo "(c) skipped: calderix-headless or s3rver is missing"
  exit 0
fi
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
s3port=$(free_port)
mkdir -p "$work/s3rver" "$work/home/.aws"
NODE_OPTIONS=--openssl-legacy-provider "$s3rver" -d "$work/s3rver" -a 127.0.0.1 -p "$s3port" --silent --no-vhost-buckets >/dev/null 2>&1 &
s3pid=$!
node "$here/../tests/fakes/aws/server.mjs" --port 0 >"$work/fake.out" 2>/dev/null &
fakepid=$!
trap 'kill $s3pid $fakepid 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 1 100); do
  curl -s -o /dev/null "http://127.0.0.1:$s3port/" && grep -q listening "$work/fake.out" && break
  sleep 0.1
done
fake="http://127.0.0.1:$(awk '/listening/ {print $2}' "$work/fake.out")"
s3="http://127.0.0.1:$s3port"
arn="arn:aws:elasticloadbalancing:eu-west-1:123456789012:loadbalancer/app/web-alb/50dc6c495c0c9188"
curl -s -X PUT "$s3/bench-logs" >/dev/null
for f in "$work"/objects/*.log.gz; do
  name=$(basename "$f")
  stamp=$(echo "$name" | cut -d_ -f5)
  day="${stamp:0:4}/${stamp:4:2}/${stamp:6:2}"
  curl -s -X PUT --data-binary @"$f" "$s3/bench-logs/AWSLogs/123456789012/elasticloadbalancing/eu-west-1/$day/$name" >/dev/null
done
curl -s -X POST "$fake/__control/elasticloadbalancing/attributes" \
  -d "{\"arn\":\"$arn\",\"attributes\":{\"access_logs.s3.enabled\":\"true\",\"access_logs.s3.bucket\":\"bench-logs\"}}" >/dev/null
printf '[profile bench]\nregion = eu-west-1\n' >"$work/home/.aws/config"
printf '[bench]\naws_access_key_id = S3RVER\naws_secret_access_key = S3RVER\n' >"$work/home/.aws/credentials"
end=$(( $(date +%s) / 60 * 60 * 1000 ))
args="{\"profile\":\"bench\",\"region\":\"eu-west-1\",\"arn\":\"$arn\",\"startMs\":$(( end - 5 * 3600 * 1000 )),\"endMs\":$end,\"requestId\":\"bench\"}"
row "(c) get_alb_log_insights through s3rver, end to end" env HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" \
  AWS_ENDPOINT_URL="$fake" AWS_ENDPOINT_URL_S3="$s3" "$headless" --invoke get_alb_log_insights "$args"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" AWS_ENDPOINT_URL="$fake" AWS_ENDPOINT_URL_S3="$s3" \
  "$headless" --invoke get_alb_log_insights "$args" | python3 -c 'import json,sys; a=json.load(sys.stdin); print("(c) answered", a["summary"]["requests"], "requests from", a["meta"]["filesRead"], "files")'
