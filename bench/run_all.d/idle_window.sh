#!/usr/bin/env bash
# The idle window: the real window under Xvfb (1366x768) with a profile the fake AWS endpoint knows,
# so the alarm watch has a target and the rail shows its live mark; after the page has settled,
# WebKitWebProcess's CPU over a stretch of idle time, read from /proc/PID/stat, and its resident
# memory. Target: under 1 % of a core.
# Usage: idle_window.sh [BUILD_DIR] [SECONDS] [SETTLE_SECONDS]
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
src=$(cd "$here/../.." && pwd)
build=${1:-$src/build}
secs=${2:-60}
settle=${3:-25}
bin=$build/src/calderix
[ -x "$bin" ] || { echo "idle_window: skipped, no $bin"; exit 0; }
command -v xvfb-run >/dev/null || { echo "idle_window: skipped, no xvfb-run"; exit 0; }

home=$(mktemp -d)
runner=
fake_pid=
cleanup() {
  if [ -n "$runner" ]; then
    kill -TERM -- "-$runner" 2>/dev/null
    sleep 2
    kill -KILL -- "-$runner" 2>/dev/null
  fi
  if [ -n "$fake_pid" ]; then kill "$fake_pid" 2>/dev/null; fi
  rm -rf "$home"
}
trap cleanup EXIT

coproc FAKE { cd "$src" && exec node tests/fakes/aws/server.mjs --port 0; }
fake_pid=$FAKE_PID
url=
while IFS= read -r -t 30 -u "${FAKE[0]}" line; do
  if [[ $line == listening\ * ]]; then url=http://127.0.0.1:${line#listening }; break; fi
done
[ -n "$url" ] || { echo "idle_window: the fake AWS endpoint did not start"; exit 1; }

mkdir -p "$home/.aws"
printf '[profile test]\nregion = eu-west-1\n' >"$home/.aws/config"
printf '[test]\naws_access_key_id = AKIDFAKECW\naws_secret_access_key = fake-secret-key\n' >"$home/.aws/credentials"
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache XDG_DATA_HOME=$home/data
unset AWS_CONFIG_FILE AWS_SHARED_CREDENTIALS_FILE AWS_PROFILE AWS_DEFAULT_PROFILE AWS_REGION AWS_DEFAULT_REGION \
  AWS_ACCESS_KEY_ID AWS_SECRET_ACCESS_KEY AWS_SESSION_TOKEN
export AWS_ENDPOINT_URL=$url

# Its own process group, so the window, Xvfb and the web processes end together.
setsid xvfb-run -a -s "-screen 0 1366x768x24" "$bin" >"$home/window.log" 2>&1 &
runner=$!
descendants() {
  local c
  for c in $(cat /proc/"$1"/task/*/children 2>/dev/null); do echo "$c"; descendants "$c"; done
}
web=
for _ in $(seq 120); do
  sleep 1
  for p in $(descendants "$runner"); do
    [ "$(cat /proc/"$p"/comm 2>/dev/null)" = WebKitWebProces ] && web=$p
  done
  [ -n "$web" ] && break
done
[ -n "$web" ] || { echo "idle_window: no WebKitWebProcess started"; cat "$home/window.log"; exit 1; }

sleep "$settle"
ticks() { awk '{print $14 + $15}' /proc/"$1"/stat; }
hz=$(getconf CLK_TCK)
t0=$(ticks "$web")
s0=$(date +%s.%N)
sleep "$secs"
t1=$(ticks "$web")
s1=$(date +%s.%N)
rss=$(awk '/VmRSS/ {print $2}' /proc/"$web"/status)
awk -v t="$((t1 - t0))" -v hz="$hz" -v s0="$s0" -v s1="$s1" -v secs="$secs" -v rss="$rss" 'BEGIN {
  printf "idle_window: WebKitWebProcess %.2f %% of a core over %d s idle, resident %d MB (target under 1 %%)\n", 100 * t / hz / (s1 - s0), secs, rss / 1024
}'
