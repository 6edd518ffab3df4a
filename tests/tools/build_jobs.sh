#!/usr/bin/env bash
# The default number of compile jobs (calderix_jobs in tools/env.sh) is bounded by memory as well
# as by cores, counts a cgroup's limit when it leaves less, never drops below one, and gives way
# to CALDERIX_JOBS.
# Usage: build_jobs.sh SOURCE_DIR
set -uo pipefail
src=$1
work=$(mktemp -d /tmp/calderix-build-jobs.XXXXXX)
trap 'rm -rf "$work"' EXIT
export CALDERIX_CACHE="$work/cache" CALDERIX_BUILD_DIR="$work/build"
unset CALDERIX_JOBS
# shellcheck source=tools/env.sh
source "$src/tools/env.sh"

GiB=$((1024 * 1024))  # in KiB
failures=0
# cores  available(KiB)  cgroup limit(bytes|max)  cgroup used(bytes)  GiB a job  CALDERIX_JOBS  expected
while read -r cores avail limit used gib override want what; do
  [ -z "$cores" ] || [ "${cores:0:1}" = '#' ] && continue
  got=$(if [ "$override" != - ]; then export CALDERIX_JOBS=$override; fi
        calderix_jobs "$cores" "$((avail))" "$limit" "$((used))" "$gib")
  if [ "$got" != "$want" ]; then
    echo "FAIL $what: $got jobs, wanted $want"
    failures=$((failures + 1))
  fi
done <<EOF_TABLE
15  23*GiB           max           0          2  -   11  memory bounds fifteen cores to eleven jobs
15  12*GiB           max           0          2  -   6   half the memory taken by others
2   23*GiB           max           0          2  -   2   two cores bound a roomy machine
8   16*GiB           max           0          2  -   8   exactly 2 GiB a job
8   16*GiB-1         max           0          2  -   7   a kibibyte short of eight jobs
4   1*GiB            max           0          2  -   1   too little memory still builds, one job
15  23*GiB           8589934592    1073741824 2  -   3   a cgroup of 8 GiB with 1 GiB used
15  4*GiB            8589934592    0          2  -   2   the host's memory is the lower bound
15  23*GiB           max           0          2  4   4   CALDERIX_JOBS overrides
2   1*GiB            max           0          2  12  12  CALDERIX_JOBS overrides the bounds too
15  23*GiB           max           0          3  -   7   with debug information, 3 GiB a job: seven
2   23*GiB           max           0          3  -   2   with debug information on two cores
EOF_TABLE

if ((failures)); then
  echo "$failures failed"
  exit 1
fi
echo "the compile jobs follow cores, memory and CALDERIX_JOBS"
