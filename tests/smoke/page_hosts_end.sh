#!/usr/bin/env bash
# The page-flow runner ends every host it started: after a passing flow, and when the runner is
# ended by SIGTERM or killed outright in the middle of one.
# Usage: page_hosts_end.sh <calderix-headless> <node>
set -euo pipefail
headless="$1"
node="$2"
src="$(cd "$(dirname "$0")/../.." && pwd)"
[ -x "$headless" ] && [ -x "${CALDERIX_CHROMIUM:-/usr/bin/chromium}" ] || { echo "skipped: no host or Chromium"; exit 77; }

scratch=$(mktemp -d)
# The hosts of this test: their HOME is a calderix-pages-* folder below the scratch folder.
hosts() {
  local p
  for p in $(pgrep -f -- '--serve' 2>/dev/null); do
    tr '\0' '\n' 2>/dev/null <"/proc/$p/environ" | grep -q "^HOME=$scratch/calderix-pages-" && echo "$p"
  done
  return 0
}
# The browsers of this test: their profile folders are below the scratch folder.
browsers() { pgrep -f -- "--user-data-dir=$scratch/" 2>/dev/null || true; }
cleanup() {
  for p in $(hosts) $(browsers); do kill -KILL "$p" 2>/dev/null; done
  until_true 100 no_browser || true
  rm -rf "$scratch" 2>/dev/null || true
}
trap cleanup EXIT
flow='frame.spec.mjs › theme and display zoom persist across a reload'

# Polls for up to the given number of tenths of a second until the condition holds.
until_true() {
  local tenths=$1
  shift
  for ((i = 0; i < tenths; i++)); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}
host_running() { [ -n "$(hosts)" ]; }
no_host() { [ -z "$(hosts)" ]; }
no_browser() { [ -z "$(browsers)" ]; }

# 1. A flow that passes leaves no host.
(cd "$src" && TMPDIR="$scratch" "$node" tests/pages/run.mjs --headless "$headless" "$flow") >"$scratch/pass.log" 2>&1 \
  || { cat "$scratch/pass.log"; echo "FAIL: the flow did not pass"; exit 1; }
grep -q '1 passed' "$scratch/pass.log" || { cat "$scratch/pass.log"; echo "FAIL: the flow did not run"; exit 1; }
no_host || { echo "FAIL: a host outlived a passing run: $(hosts)"; exit 1; }

# 2. and 3. A runner ended in the middle of a flow, by SIGTERM and by SIGKILL.
for signal in TERM KILL; do
  (cd "$src" && exec env TMPDIR="$scratch" "$node" tests/pages/run.mjs --headless "$headless" "$flow") >"$scratch/$signal.log" 2>&1 &
  runner=$!
  until_true 300 host_running || { cat "$scratch/$signal.log"; echo "FAIL: no host started"; exit 1; }
  kill "-$signal" "$runner"
  wait "$runner" 2>/dev/null || true
  until_true 100 no_host || { echo "FAIL: a host outlived a runner ended by SIG$signal: $(hosts)"; exit 1; }
  # The browser ends once the runner's end closes its control pipe.
  until_true 100 no_browser || { echo "FAIL: a browser outlived a runner ended by SIG$signal: $(browsers)"; exit 1; }
done
echo "ok: no host outlives its runner"
