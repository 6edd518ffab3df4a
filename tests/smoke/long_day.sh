#!/usr/bin/env bash
# A long day in the real window under Xvfb (1366x768), against the fake AWS endpoint with a
# profile in the region of 20,000 alarms (2,000 of them firing, all seen by the alarm watch):
# `calderix --smoke-walk` clicks through every workspace of the rail in rounds, hides and shows
# the window, and leaves Alarms open, its list of 20,000, on an alarm with data points and a
# threshold (tests/smoke/long_day_walk.js). Then, with the window left alone, this script
# measures both processes of the window, our own (`calderix`: the back end, GTK and the web view's
# UI side) and the page's WebKitWebProcess, from /proc, and fails when
#   - either one's CPU over the idle span is 2 % of a core or more,
#   - either one's resident memory after the walk is 400 MB or more,
#   - the application log holds an ERROR line, or a chart drawn at size 0 was logged,
#   - the walk failed: a workspace ran into an error, or a load of the page drew its first frames
#     at another zoom than the display zoom (1.15).
# It also prints, per thread of each process, the wakeups (context switches) and CPU over the idle
# span, which say what woke on a machine whose load makes the CPU figures noisy.
# Usage: long_day.sh CALDERIX [NODE]
# CALDERIX_LONG_DAY: seconds the whole day takes, walk and idle span (180; 600 for ten minutes).
# CALDERIX_LONG_DAY_IDLE: the idle span measured (60); CALDERIX_LONG_DAY_SETTLE: the quiet time
# before it (15); CALDERIX_LONG_DAY_MAX_RSS_MB: the memory bound (400);
# CALDERIX_LONG_DAY_MAX_CPU: the CPU bound in % of a core (2). The figures are measured spans:
# nothing depends on a pause being exact.
set -uo pipefail
bin=$1
node=${2:-node}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
day=${CALDERIX_LONG_DAY:-180}
idle=${CALDERIX_LONG_DAY_IDLE:-60}
settle=${CALDERIX_LONG_DAY_SETTLE:-15}
max_cpu_percent=${CALDERIX_LONG_DAY_MAX_CPU:-2}
max_rss_mb=${CALDERIX_LONG_DAY_MAX_RSS_MB:-400}
walk=$((day - idle - settle))
[ "$walk" -ge 30 ] || walk=30

home=$(mktemp -d)
runner=
fake_pid=
cleanup() {
  if [ -n "$runner" ]; then
    kill -TERM -- "-$runner" 2>/dev/null
    for _ in $(seq 50); do kill -0 -- "-$runner" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$runner" 2>/dev/null
  fi
  if [ -n "$fake_pid" ]; then kill "$fake_pid" 2>/dev/null; fi
  rm -rf "$home"
}
trap cleanup EXIT
fail() {
  echo "long_day: FAIL $*" >&2
  echo "--- window stderr (last lines)" >&2
  tail -n 40 "$home/window.err" >&2
  echo "--- application log (ERROR and WARN lines)" >&2
  find "$home" -name 'calderix.log*' -type f -exec grep -hE '^\S+\s+(ERROR|WARN)\b' {} + | tail -n 40 >&2
  exit 1
}

# The fake prints "listening PORT" once it listens; wait for that line with a deadline.
coproc FAKE { cd "$here/../.." && exec "$node" tests/fakes/aws/server.mjs --port 0; }
fake_pid=$FAKE_PID
url=
while IFS= read -r -t 30 -u "${FAKE[0]}" line; do
  if [[ $line == listening\ * ]]; then url=http://127.0.0.1:${line#listening }; break; fi
done
[ -n "$url" ] || fail "the fake AWS endpoint did not start within 30 seconds"

mkdir -p "$home/.aws"
printf '[profile test]\nregion = ca-central-1\n' >"$home/.aws/config"
printf '[test]\naws_access_key_id = AKIDFAKECW\naws_secret_access_key = fake-secret-key\n' >"$home/.aws/credentials"
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache XDG_DATA_HOME=$home/data
unset AWS_CONFIG_FILE AWS_SHARED_CREDENTIALS_FILE AWS_PROFILE AWS_DEFAULT_PROFILE AWS_REGION AWS_DEFAULT_REGION \
  AWS_ACCESS_KEY_ID AWS_SECRET_ACCESS_KEY AWS_SESSION_TOKEN
export AWS_ENDPOINT_URL=$url
export CALDERIX_SMOKE_SCENES=$here/long_day_walk.js CALDERIX_SMOKE_WALK_SECONDS=$walk

# Its own process group, so the window, Xvfb and the web processes end together.
setsid xvfb-run -a -s "-screen 0 1366x768x24" "$bin" --smoke-walk >"$home/window.out" 2>"$home/window.err" &
runner=$!
started=$(date +%s)
deadline=$((started + walk + 240))
result=
while [ "$(date +%s)" -lt "$deadline" ]; do
  result=$(grep -m1 '^smoke: walk' "$home/window.out" 2>/dev/null)
  [ -n "$result" ] && break
  kill -0 "$runner" 2>/dev/null || fail "the window ended before its walk was over"
  sleep 1
done
[ -n "$result" ] || fail "the walk did not end within $((walk + 240)) seconds"
[ "$result" = "smoke: walked" ] || fail "${result#smoke: }"
echo "long_day: $(grep -o '"done":true.*' "$home/window.err" | tail -n 1)"
echo "long_day: the first frames of the two loads, by zoom: $(grep -oE '"firstFrames":\[[^]]*\]' "$home/window.err" | tr '\n' ' ')"

descendants() {
  local c
  for c in $(cat /proc/"$1"/task/*/children 2>/dev/null); do echo "$c"; descendants "$c"; done
}
# Our own process (the program, under xvfb-run) and the page's web process, the largest
# WebKitWebProcess of the window.
main=
web=
web_rss=0
for p in $(descendants "$runner"); do
  comm=$(cat /proc/"$p"/comm 2>/dev/null)
  if [ "$comm" = calderix ] && [ -z "$main" ]; then main=$p; continue; fi
  [ "$comm" = WebKitWebProces ] || continue
  r=$(awk '/VmRSS/ {print $2}' /proc/"$p"/status 2>/dev/null)
  if [ -n "$r" ] && [ "$r" -gt "$web_rss" ]; then web=$p; web_rss=$r; fi
done
[ -n "$main" ] || fail "no calderix process in the window's process tree"
[ -n "$web" ] || fail "no WebKitWebProcess in the window's process tree"

sleep "$settle"
ticks() { awk '{print $14 + $15}' /proc/"$1"/stat; }
# One line per thread: "tid name ticks switches".
threads() {
  local t
  for t in /proc/"$1"/task/*; do
    awk -v tid="${t##*/}" -v name="$(tr ' ' '_' <"$t"/comm 2>/dev/null)" \
      'FNR == NR { ticks = $14 + $15; next } /^(voluntary|nonvoluntary)_ctxt_switches:/ { sw += $2 }
       END { print tid, name, ticks, sw }' "$t"/stat "$t"/status 2>/dev/null
  done
}
hz=$(getconf CLK_TCK)
t0_main=$(ticks "$main")
t0_web=$(ticks "$web")
threads "$main" >"$home/main.t0"
threads "$web" >"$home/web.t0"
s0=$(date +%s.%N)
sleep "$idle"
t1_main=$(ticks "$main")
t1_web=$(ticks "$web")
threads "$main" >"$home/main.t1"
threads "$web" >"$home/web.t1"
s1=$(date +%s.%N)
span=$(awk -v s0="$s0" -v s1="$s1" 'BEGIN { printf "%.0f", s1 - s0 }')
percent() { awk -v t="$1" -v hz="$hz" -v s0="$s0" -v s1="$s1" 'BEGIN { printf "%.2f", 100 * t / hz / (s1 - s0) }'; }
cpu_main=$(percent "$((t1_main - t0_main))")
cpu_web=$(percent "$((t1_web - t0_web))")
rss_mb() { awk '/VmRSS/ {printf "%d", $2 / 1024}' /proc/"$1"/status; }
rss_main=$(rss_mb "$main")
rss_web=$(rss_mb "$web")
parts=$(awk '/^Rss(Anon|File|Shmem):/ {printf "%s%s %d MB", sep, tolower(substr($1, 4, length($1) - 4)), $2 / 1024; sep=", "}' /proc/"$web"/status)
echo "long_day: calderix ${cpu_main} % of a core over ${span} s idle, resident ${rss_main} MB after the walk" \
  "(day ${day} s, walk ${walk} s)"
echo "long_day: WebKitWebProcess ${cpu_web} % of a core over ${span} s idle, resident ${rss_web} MB after the walk ($parts)"
# Where the web process's resident memory is: proportional shares of anonymous, file-backed and
# shared pages, and the pages this process alone has written.
echo "long_day: smaps_rollup $(awk '/^(Pss_Anon|Pss_File|Pss_Shmem|Private_Dirty|Shared_Clean|Swap):/ {printf "%s%s %d MB", sep, $1, $2 / 1024; sep=", "}' /proc/"$web"/smaps_rollup)"
# Wakeups a second and CPU per thread over the idle span, the busiest first.
for which in main web; do
  total=$(join <(sort "$home/$which.t0") <(sort "$home/$which.t1") | awk -v span="$span" -v hz="$hz" '
    { w = ($7 - $4) / span; c = 100 * ($6 - $3) / hz / span; total += w
      if (w >= 0.1 || c >= 0.1) line[n++] = sprintf("%.1f/s %.2f%% %s", w, c, $2) }
    END { printf "%.1f wakeups/s;", total; for (i = 0; i < n; i++) printf " %s%s", line[i], (i + 1 < n ? "," : "") }')
  echo "long_day: $which threads: $total"
done

faults=0
for which in "calderix $cpu_main $rss_main" "WebKitWebProcess $cpu_web $rss_web"; do
  read -r name cpu rss <<<"$which"
  if ! awk -v c="$cpu" -v m="$max_cpu_percent" 'BEGIN { exit !(c < m) }'; then
    echo "long_day: FAIL $name idle CPU ${cpu} % of a core, not under ${max_cpu_percent} %" >&2
    faults=1
  fi
  if [ "$rss" -ge "$max_rss_mb" ]; then
    echo "long_day: FAIL $name resident memory ${rss} MB, not under ${max_rss_mb} MB" >&2
    faults=1
  fi
done
logs=$(find "$home" -name 'calderix.log*' -type f)
errors=$( [ -n "$logs" ] && grep -hE '^\S+\s+ERROR\b' $logs)
if [ -n "$errors" ]; then
  echo "long_day: FAIL the application log has ERROR lines:" >&2
  echo "$errors" | head -n 20 >&2
  faults=1
fi
zero=$( [ -n "$logs" ] && grep -hc 'width(0) and height(0)' $logs | awk '{s+=$1} END {print s+0}')
if [ "${zero:-0}" -gt 0 ]; then
  echo "long_day: FAIL ${zero} charts drawn at size 0 were logged" >&2
  faults=1
fi
[ "$faults" -eq 0 ] || fail "see above"
echo "long_day: ok"
