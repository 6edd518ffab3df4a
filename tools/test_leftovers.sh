#!/usr/bin/env bash
# Ends and names the processes a test run left running: every process started under ctest carries
# the run's CALDERIX_SKIP_LOG in its environment (the local servers are started before it is set),
# so one that still carries it after ctest has ended outlived its test. A process on its way out
# gets a few seconds first.
# Usage: test_leftovers.sh MARKER   (MARKER: the exact NAME=VALUE to look for)
# Exit status 0 when none is left, 1 when some were (they are sent SIGTERM, then SIGKILL).
set -uo pipefail
marker=$1
# Run from a shell that carries the marker, this check's own subshells would carry it too.
name=${marker%%=*}
if [ -n "${!name+set}" ]; then exec env -u "$name" bash "$0" "$@"; fi
grace=${CALDERIX_LEFTOVER_GRACE_TENTHS:-50}

left() {
  local p
  for p in /proc/[0-9]*; do
    [ "${p#/proc/}" = "$$" ] && continue
    # A zombie or a process of another user has no readable environment: not ours to judge.
    if tr '\0' '\n' 2>/dev/null <"$p/environ" | grep -Fxq -- "$marker"; then echo "${p#/proc/}"; fi
  done
}

pids=$(left)
for ((i = 0; i < grace && ${#pids}; i++)); do
  sleep 0.1
  pids=$(left)
done
[ -z "$pids" ] && exit 0
named=0
for pid in $pids; do
  # One that ended meanwhile has no command line left to show.
  command=$(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline" | cut -c1-160)
  [ -z "$command" ] && continue
  echo "tests left a process running: $pid $command(cwd $(readlink "/proc/$pid/cwd" 2>/dev/null))"
  named=$((named + 1))
done
# shellcheck disable=SC2086  # one word a process
kill -TERM $pids 2>/dev/null
for ((i = 0; i < 20; i++)); do
  sleep 0.1
  pids=$(for pid in $pids; do [ -e "/proc/$pid/environ" ] && tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -Fxq -- "$marker" && echo "$pid"; done)
  [ -z "$pids" ] && break
done
# shellcheck disable=SC2086
[ -n "$pids" ] && kill -KILL $pids 2>/dev/null
exit $((named > 0))
