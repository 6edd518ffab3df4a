#!/usr/bin/env bash
# Compiler launcher that records the CPU time (user + system) of each compile, for measuring
# the cost of a cold build on a shared machine where wall time per object misleads.
#   cmake -DCCACHE_PROGRAM=$PWD/tools/cputime.sh ...   (ccache off: this replaces it as launcher)
#   CALDERIX_CPUTIME_LOG=/path/log ninja ...
# Each compile appends "seconds output" to the log; sum with: awk '{s+=$1} END {print s}' log
set -u
log="${CALDERIX_CPUTIME_LOG:-/tmp/calderix-cputime.log}"
out="?"
prev=""
for arg in "$@"; do
  [ "$prev" = "-o" ] && out="$arg"
  prev="$arg"
done
times=$(mktemp)
/usr/bin/time -o "$times" -f "%U %S" "$@"
rc=$?
tail -n 1 "$times" | awk -v o="$out" '{printf "%.2f %s\n", $1 + $2, o}' >>"$log"
rm -f "$times"
exit $rc
