#!/usr/bin/env bash
# A CI run (CI=true) cannot go green over a peer that did not start. With stand-ins that fail:
#   1. a `node` on the PATH: the fake AWS endpoint's tests fail, naming the endpoint and showing
#      what node printed (outside CI they skip, and say why in the skip log);
#   2. a PostgreSQL whose initdb fails (CALDERIX_PG_BIN): tools/services.sh fails with the
#      server's log's last lines (outside CI it says the tests will skip);
#   3. tools/test_skips.py over a small CTest result and skip log: a skip the allow list does not
#      name fails a CI run, one it names does not, and outside CI nothing fails.
# Usage: ci_peers_check.sh SOURCE_DIR EC2_INTEGRATION_TEST_BINARY
set -uo pipefail
src=$1
itest=$2
work=$(mktemp -d /tmp/calderix-ci-peers.XXXXXX)
trap 'rm -rf "$work"' EXIT
# The postgres user runs the stand-in initdb.
chmod 755 "$work"
failures=0

# expect WHAT TEXT PATTERN: TEXT holds PATTERN (a fixed string).
expect() {
  if ! grep -qF -- "$3" <<<"$2"; then
    echo "FAIL $1: no \"$3\" in:"
    sed 's/^/    /' <<<"$2"
    failures=$((failures + 1))
  fi
}
# refuse WHAT TEXT PATTERN: TEXT does not hold PATTERN.
refuse() {
  if grep -qF -- "$3" <<<"$2"; then
    echo "FAIL $1: \"$3\" in:"
    sed 's/^/    /' <<<"$2"
    failures=$((failures + 1))
  fi
}
# status WHAT GOT WANT: WANT is "0" or "non-zero".
status() {
  if { [ "$3" = 0 ] && [ "$2" != 0 ]; } || { [ "$3" != 0 ] && [ "$2" = 0 ]; }; then
    echo "FAIL $1: exit status $2, wanted $3"
    failures=$((failures + 1))
  fi
}

# 1. The fake AWS endpoint with a node that cannot run it.
mkdir -p "$work/bin"
cat >"$work/bin/node" <<'EOF'
#!/bin/sh
echo "stand-in node: refusing to run $*" >&2
exit 3
EOF
chmod 755 "$work/bin/node"
run_ec2() {
  env PATH="$work/bin:$PATH" CALDERIX_SOURCE_DIR="$src" CALDERIX_SKIP_LOG="$work/skips.tsv" "$@" \
    "$itest" --gtest_filter='Ec2Commands.*' 2>&1
}
out=$(run_ec2 CI=true)
rc=$?
status "fake endpoint in CI" "$rc" non-zero
expect "fake endpoint in CI" "$out" "the fake AWS endpoint (tests/fakes/aws/server.mjs) did not start: node exited with status 3"
expect "fake endpoint in CI" "$out" "stand-in node: refusing to run"
expect "fake endpoint in CI" "$out" "[  FAILED  ] Ec2Commands."
# CTest takes any "[  SKIPPED ]" in the output for a skip, whatever the exit status.
refuse "fake endpoint in CI" "$out" "[  SKIPPED ]"
[ ! -s "$work/skips.tsv" ] || { echo "FAIL fake endpoint in CI: a skip was logged"; failures=$((failures + 1)); }

rm -f "$work/skips.tsv"
out=$(run_ec2 CI=)
rc=$?
status "fake endpoint outside CI" "$rc" 0
expect "fake endpoint outside CI" "$out" "[  SKIPPED ] Ec2Commands."
expect "fake endpoint outside CI" "$out" "stand-in node: refusing to run"
expect "fake endpoint outside CI" "$(cat "$work/skips.tsv" 2>/dev/null)" "node or the fake endpoint is not available"

# 2. PostgreSQL whose cluster cannot be made.
mkdir -p "$work/pg"
for tool in initdb pg_ctl psql; do
  printf '#!/bin/sh\necho "stand-in %s: no cluster can be made here" >&2\nexit 1\n' "$tool" >"$work/pg/$tool"
  chmod 755 "$work/pg/$tool"
done
run_pg() {
  env "$@" CALDERIX_SRC="$src" CALDERIX_PG_BIN="$work/pg" CALDERIX_SERVICES_DIR="$work/services" bash -c '
    source "$CALDERIX_SRC/tools/services.sh"
    services_start postgres
    rc=$?
    services_stop
    exit $rc' 2>&1
}
out=$(run_pg CI=true)
rc=$?
status "PostgreSQL in CI" "$rc" non-zero
expect "PostgreSQL in CI" "$out" "services: PostgreSQL: the server did not start"
expect "PostgreSQL in CI" "$out" "stand-in initdb: no cluster can be made here"
expect "PostgreSQL in CI" "$out" "these did not: PostgreSQL"
out=$(run_pg CI=)
rc=$?
status "PostgreSQL outside CI" "$rc" 0
expect "PostgreSQL outside CI" "$out" "services: PostgreSQL: the server did not start; its tests will skip"

# 3. The skip summary.
cat >"$work/results.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="(empty)" tests="4" failures="0" disabled="0" skipped="3">
  <testcase name="MotoReads.Ec2InstancesAndTheirDetail" classname="MotoReads.Ec2InstancesAndTheirDetail" status="notrun">
    <skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
    <system-out>[ RUN      ] MotoReads.Ec2InstancesAndTheirDetail
moto_suite.hpp:32: Skipped
moto_server is not installed: the AWS emulator tests are skipped

[  SKIPPED ] MotoReads.Ec2InstancesAndTheirDetail (0 ms)
</system-out>
  </testcase>
  <testcase name="Ec2Commands.ListsInstances" classname="Ec2Commands.ListsInstances" status="notrun">
    <skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
    <system-out>[  SKIPPED ] Ec2Commands.ListsInstances (0 ms)</system-out>
  </testcase>
  <testcase name="tray_dbus" classname="tray_dbus" status="notrun">
    <skipped message="SKIP_RETURN_CODE=77"/>
    <system-out>calderix is not built
</system-out>
  </testcase>
  <testcase name="command_table_generated" classname="command_table_generated" status="run">
    <system-out>ok</system-out>
  </testcase>
</testsuite>
EOF
printf 'Ec2Commands.ListsInstances\tnode or the fake endpoint is not available\n' >"$work/log.tsv"
printf 'layout.spec.mjs \xe2\x80\xba Layout: dynamodb\tdynalite is not running\n' >>"$work/log.tsv"
summary() { env "$@" python3 "$src/tools/test_skips.py" --junit "$work/results.xml" --log "$work/log.tsv" --allow "$src/tests/allowed_skips.txt" 2>&1; }
out=$(summary CI=true)
rc=$?
status "summary in CI" "$rc" non-zero
expect "summary in CI" "$out" "skipped: 4 tests, 3 not on the allow list"
expect "summary in CI" "$out" "skipped 1 (NOT ALLOWED): node or the fake endpoint is not available: Ec2Commands.ListsInstances"
expect "summary in CI" "$out" "skipped 1 (NOT ALLOWED): dynalite is not running: layout.spec.mjs › Layout: dynamodb"
expect "summary in CI" "$out" "skipped 1 (NOT ALLOWED): calderix is not built: tray_dbus"
expect "summary in CI" "$out" "skipped 1 (allowed): moto_server is not installed: the AWS emulator tests are skipped: MotoReads.Ec2InstancesAndTheirDetail"
out=$(summary CI=)
rc=$?
status "summary outside CI" "$rc" 0
expect "summary outside CI" "$out" "skipped: 4 tests, 3 not on the allow list (tests/allowed_skips.txt)"
# Only what the allow list names: CI passes.
: >"$work/log.tsv"
sed -i '/<testcase name="Ec2Commands/,/<\/testcase>/d; /<testcase name="tray_dbus"/,/<\/testcase>/d' "$work/results.xml"
out=$(summary CI=true)
rc=$?
status "summary of allowed skips in CI" "$rc" 0
expect "summary of allowed skips in CI" "$out" "skipped: 1 test, all on the allow list"

if ((failures)); then
  echo "$failures checks failed"
  exit 1
fi
echo "all checks held"
