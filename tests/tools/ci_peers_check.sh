#!/usr/bin/env bash
# A CI run (CI=true) cannot go green over a peer that did not start. With stand-ins that fail:
#   1. a `node` on the PATH: the fake AWS endpoint's tests fail, naming the endpoint and showing
#      what node printed (outside CI they skip, and say why in the skip log);
#   2. a PostgreSQL whose initdb fails (CALDERIX_PG_BIN): tools/services.sh fails with the
#      server's log's last lines (outside CI it says the tests will skip);
#   3. tools/test_skips.py over a small CTest result and skip log: a skip the allow list does not
#      name fails a CI run, one it names does not, and outside CI nothing fails.
#   4. The same over suites expected but not registered (tests/expected_tests.txt against CTest's
#      list): each one the run's filters select is a skip with what it needs, failing CI.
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

# 4. Expected but not registered: a skip for each one the filters select.
cat >"$work/expected.txt" <<'EOF'
# a small list
pages_vitest :: pages :: Node.js
smoke_window :: smoke :: xvfb-run
fuzz_json_reader :: fuzz :: clang-14
toolchain_cold_throw :: unit :: lld
EOF
cat >"$work/registered.json" <<'EOF'
{"kind": "ctestInfo", "version": {"major": 1, "minor": 0},
 "tests": [{"name": "pages_vitest", "properties": [{"name": "LABELS", "value": ["pages"]}]},
           {"name": "Ec2Commands.ListsInstances", "properties": [{"name": "LABELS", "value": ["integration"]}]}]}
EOF
registered() {  # registered ENV... -- CTEST ARGUMENTS...
  local envs=()
  while [ "$1" != -- ]; do envs+=("$1"); shift; done
  env "${envs[@]}" python3 "$src/tools/test_skips.py" --allow "$src/tests/allowed_skips.txt" \
    --expected "$work/expected.txt" --registered "$work/registered.json" "$@" 2>&1
}
out=$(registered CI=true --)
status "unregistered, whole run in CI" "$?" non-zero
expect "unregistered, whole run in CI" "$out" "skipped: 3 tests, 3 not on the allow list"
expect "unregistered, whole run in CI" "$out" "skipped 1 (NOT ALLOWED): not registered: it needs xvfb-run: smoke_window"
expect "unregistered, whole run in CI" "$out" "skipped 1 (NOT ALLOWED): not registered: it needs clang-14: fuzz_json_reader"
expect "unregistered, whole run in CI" "$out" "skipped 1 (NOT ALLOWED): not registered: it needs lld: toolchain_cold_throw"
out=$(registered CI=true -- --output-on-failure -L pages)
status "unregistered, -L pages in CI" "$?" 0
expect "unregistered, -L pages in CI" "$out" "skipped: 0 tests"
out=$(registered CI=true -- -L 'fuzz|smoke' -E json)
status "unregistered, -L 'fuzz|smoke' -E json in CI" "$?" non-zero
expect "unregistered, -L 'fuzz|smoke' -E json in CI" "$out" "skipped: 1 test, 1 not on the allow list"
expect "unregistered, -L 'fuzz|smoke' -E json in CI" "$out" ": smoke_window"
out=$(registered CI= -- -R 'cold_throw$')
status "unregistered, -R outside CI" "$?" 0
expect "unregistered, -R outside CI" "$out" "skipped 1 (not on the allow list): not registered: it needs lld: toolchain_cold_throw"
out=$(registered CI=true -- -LE 'unit|fuzz|smoke')
status "unregistered, -LE in CI" "$?" 0

if ((failures)); then
  echo "$failures checks failed"
  exit 1
fi
echo "all checks held"
