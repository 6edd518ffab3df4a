#!/usr/bin/env bash
# tools/test.sh's last line tells how the run ended: each phase's own time, the phase that
# failed or was stopped, and the status the run really exits with. tools/test.sh runs here as
# it is, beside stand-ins for setup.sh, env.sh, services.sh, test_skips.py and ctest, which do
# what each case of the table asks of them; a signal is sent by a stand-in to the script itself,
# so no case waits on a clock.
# Usage: test_sh_timings.sh SOURCE_DIR
set -uo pipefail
src=$1
work=$(mktemp -d /tmp/calderix-test-sh.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tools" "$work/bin" "$work/build"
cp "$src/tools/test.sh" "$work/tools/test.sh"

# Each stand-in reads FAKE_CASE: "<phase>:<what>", what being fail or term.
cat >"$work/tools/setup.sh" <<'FAKE'
case "$FAKE_CASE" in
  setup:fail) exit 3 ;;
  setup:term) kill -TERM "$PPID"; exit 0 ;;
esac
FAKE
cat >"$work/tools/env.sh" <<FAKE
CALDERIX_SRC="$work"
CALDERIX_BUILD_DIR="$work/build"
calderix_build() {
  case "\$FAKE_CASE" in
    build:fail) return 1 ;;
    build:term) kill -TERM \$\$ ;;
  esac
}
FAKE
cat >"$work/tools/services.sh" <<FAKE
services_start() { [ "\$FAKE_CASE" != services:fail ]; }
services_stop() { echo stopped >"$work/services-stopped"; }
FAKE
cat >"$work/tools/test_skips.py" <<'FAKE'
print("skipped: 0 tests")
FAKE
cp "$src/tools/test_leftovers.sh" "$work/tools/test_leftovers.sh"
cat >"$work/bin/ctest" <<'FAKE'
#!/bin/sh
case "$FAKE_CASE" in
  tests:fail) exit 8 ;;
  tests:term) kill -TERM "$PPID"; exit 0 ;;
esac
exit 0
FAKE
chmod +x "$work/bin/ctest"

failures=0
# case FAKE_CASE EXIT_STATUS LAST_LINE_PATTERN SERVICES_STOPPED(yes/no)
check() {
  local fake=$1 want_rc=$2 pattern=$3 stopped=$4 out rc last
  rm -f "$work/services-stopped"
  out=$(cd "$work" && FAKE_CASE=$fake PATH="$work/bin:$PATH" bash "$work/tools/test.sh" 2>&1)
  rc=$?
  last=$(tail -n 1 <<<"$out")
  if [ "$rc" != "$want_rc" ]; then
    echo "FAIL $fake: exit status $rc, wanted $want_rc; output:"
    sed 's/^/    /' <<<"$out"
    failures=$((failures + 1))
  fi
  if ! grep -qE -- "$pattern" <<<"$last"; then
    echo "FAIL $fake: the last line \"$last\" does not match /$pattern/"
    failures=$((failures + 1))
  fi
  if [ "$stopped" = yes ] && [ ! -f "$work/services-stopped" ]; then
    echo "FAIL $fake: the test servers were left running"
    failures=$((failures + 1))
  fi
}

n='[0-9]+ s'
check none 0 "^timings: setup $n; build $n; services $n; tests $n; total $n on [0-9]+ cores \(exit 0\)$" yes
check setup:fail 3 "^timings: setup failed after $n; total $n on [0-9]+ cores \(exit 3\)$" no
check setup:term 143 "^timings: setup stopped by SIGTERM after $n; total $n on [0-9]+ cores \(exit 143\)$" no
check build:fail 1 "^timings: setup $n; build failed after $n; total .* \(exit 1\)$" no
check build:term 143 "^timings: setup $n; build stopped by SIGTERM after $n; total .* \(exit 143\)$" no
check services:fail 1 "^timings: setup $n; build $n; services failed after $n; total .* \(exit 1\)$" yes
check tests:fail 8 "^timings: setup $n; build $n; services $n; tests failed after $n; total .* \(exit 8\)$" yes
check tests:term 143 "^timings: setup $n; build $n; services $n; tests stopped by SIGTERM after $n; total .* \(exit 143\)$" yes

if ((failures)); then
  echo "$failures failed"
  exit 1
fi
echo "tools/test.sh's last line holds in every case"
