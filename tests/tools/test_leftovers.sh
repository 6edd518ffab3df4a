#!/usr/bin/env bash
# tools/test_leftovers.sh names and ends a process that carries the run's marker after the run, and
# leaves alone one with another marker.
# Usage: test_leftovers.sh SOURCE_DIR
set -uo pipefail
src=$1
check="$src/tools/test_leftovers.sh"
marker="CALDERIX_SKIP_LOG=/tmp/calderix-leftovers-$$.tsv"
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# None left: quiet, status 0, also when the check is run from a shell that carries the marker (as
# tools/test.sh is), whose subshells are no leftovers.
out=$(CALDERIX_LEFTOVER_GRACE_TENTHS=1 bash "$check" "$marker"); rc=$?
[ "$rc" = 0 ] && [ -z "$out" ] || fail "with none left: status $rc, output '$out'"
out=$(env "$marker" CALDERIX_LEFTOVER_GRACE_TENTHS=1 bash "$check" "$marker"); rc=$?
[ "$rc" = 0 ] && [ -z "$out" ] || fail "run from a shell with the marker: status $rc, output '$out'"

# One left, and one of another run: the first is named and ended, the other kept.
env "$marker" sleep 600 & ours=$!
env "CALDERIX_SKIP_LOG=/tmp/another-run.tsv" sleep 600 & theirs=$!
out=$(CALDERIX_LEFTOVER_GRACE_TENTHS=1 bash "$check" "$marker"); rc=$?
[ "$rc" = 1 ] || fail "with one left: status $rc"
[[ $out == *"tests left a process running: $ours sleep 600"* ]] || fail "the leftover is not named: '$out'"
[[ $out != *"$theirs"* ]] || fail "another run's process was named: '$out'"
wait "$ours" 2>/dev/null
kill -0 "$ours" 2>/dev/null && fail "the leftover still runs"
kill -0 "$theirs" 2>/dev/null || fail "another run's process was ended"
kill "$theirs" 2>/dev/null; wait "$theirs" 2>/dev/null

((failures == 0)) && echo "test_leftovers: all cases hold"
exit $((failures > 0))
