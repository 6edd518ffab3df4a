#!/usr/bin/env bash
# tools/test.sh's last line tells how the run ended: each phase's own time, the phase that
# failed or was stopped, and the status the run really exits with. tools/test.sh runs here as
# it is, beside stand-ins for setup.sh, env.sh, services.sh, test_skips.py, cmake, ninja and
# ctest, which do what each case of the table asks of them; a signal is sent by a stand-in to the
# script itself, so no case waits on a clock. The same for the other builds (--unity-batch N,
# --sanitize: the folder, the CMake options, the targets and the ctest they run), and, run as
# root, for a checkout another user owns: the run goes on as that user after setup, and what an
# earlier run as root left in the build folder is theirs again.
# Usage: test_sh_timings.sh SOURCE_DIR
set -uo pipefail
src=$1
work=$(mktemp -d /tmp/calderix-test-sh.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tools" "$work/bin" "$work/build"
cp "$src/tools/test.sh" "$src/tools/owner.sh" "$work/tools/"
calls="$work/calls"
# A compiler cache made for the owner goes here, not to the machine's.
export CALDERIX_CACHE="$work/cache"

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
cat >"$work/bin/ctest" <<FAKE
#!/bin/sh
echo "ctest as \$(id -un) in \$(pwd): \$*" >>"$calls"
case "\$1" in
  -N) echo "Total Tests: \${FAKE_TOTAL:-3}"; exit 0 ;;
  --show-only=*) echo '{"tests": []}'; exit 0 ;;
esac
case "\$FAKE_CASE" in
  tests:fail) exit 8 ;;
  tests:term) kill -TERM "\$PPID"; exit 0 ;;
esac
exit 0
FAKE
cat >"$work/bin/cmake" <<FAKE
#!/bin/sh
echo "cmake \$*" >>"$calls"
[ "\$FAKE_CASE" != configure:fail ] || { echo "CMake Error: the stand-in refuses"; exit 1; }
FAKE
cat >"$work/bin/ninja" <<FAKE
#!/bin/sh
case " \$* " in
  *" -t targets "*) printf '%s: phony\n' unit_core unit_aws itest_ec2 itest_s3 calderix calderix_core login_item_probe bench_x cold_throw; exit 0 ;;
esac
echo "ninja \$*" >>"$calls"
case "\$FAKE_CASE" in
  build:fail) exit 1 ;;
  build:term) kill -TERM "\$PPID"; exit 0 ;;
esac
FAKE
chmod +x "$work/bin/ctest" "$work/bin/cmake" "$work/bin/ninja"

failures=0
# check FAKE_CASE EXIT_STATUS LAST_LINE_PATTERN SERVICES_STOPPED(yes/no) [ARGUMENTS OF test.sh]
check() {
  local fake=$1 want_rc=$2 pattern=$3 stopped=$4 rc last
  shift 4
  rm -f "$work/services-stopped" "$calls"
  out=$(cd "$work" && FAKE_CASE=$fake PATH="$work/bin:$PATH" bash "$work/tools/test.sh" "$@" 2>&1)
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
# Arguments that select no test fail the run before the servers start, and say so.
FAKE_TOTAL=0 check none 1 "^timings: setup $n; build $n; tests failed after $n; total .* \(exit 1\)$" no -R NoSuchTest
grep -q "^test: no test matches '-R NoSuchTest', so none ran" <<<"$out" ||
  { echo "FAIL -R NoSuchTest: no line says that no test matches:"; sed 's/^/    /' <<<"$out"; failures=$((failures + 1)); }
[ ! -f "$work/services-stopped" ] || { echo "FAIL -R NoSuchTest: the servers were started for no test"; failures=$((failures + 1)); }

# called PATTERN WHAT: a stand-in was called so (grep -E over the calls of the last case).
called() {
  if ! grep -qE -- "$1" "$calls" 2>/dev/null; then
    echo "FAIL $2: no call matches /$1/; the calls were:"
    sed 's/^/    /' "$calls" 2>/dev/null
    failures=$((failures + 1))
  fi
}

# The other builds: their own folder and CMake options, the library, the programs and the unit
# tests built, and the unit tests run there with the arguments given.
check none 0 "^timings: setup $n; build \(batch 8\) $n; tests $n; total $n on [0-9]+ cores \(exit 0\)$" no --unity-batch 8 -R Foo
called "^cmake .*-B $work/build-check-batch8 .*-DCALDERIX_SANITIZE=OFF -DCALDERIX_UNITY=ON -DCALDERIX_CORE_UNITY_BATCH=8 -DCALDERIX_TEST_UNITY_BATCH=8$" "--unity-batch 8 configures"
called "^ninja -C $work/build-check-batch8 -j [0-9]+ calderix_core unit_core unit_aws itest_ec2 calderix login_item_probe cold_throw$" "--unity-batch 8 builds"
called "^ctest as [^ ]+ in $work/build-check-batch8: .*-L unit -R Foo$" "--unity-batch 8 runs the unit tests"
check none 0 "^timings: setup $n; build \(ASan\+UBSan\) $n; tests $n; total .* \(exit 0\)$" no --sanitize
called "^cmake .*-B $work/build-check-sanitize .*-DCALDERIX_SANITIZE=OFF -DCALDERIX_SANITIZE=ON$" "--sanitize configures"
called "^ctest as [^ ]+ in $work/build-check-sanitize: " "--sanitize runs the unit tests"
check none 0 "^timings: setup $n; build \(batch 1 ASan\+UBSan\) $n; tests $n; total .* \(exit 0\)$" no --unity-batch 1 --sanitize -L unit
called "^cmake .*-B $work/build-check-batch1-sanitize .*-DCALDERIX_UNITY=OFF -DCALDERIX_SANITIZE=ON$" "both together"
check none 2 "^timings: setup $n; build failed after $n; total .* \(exit 2\)$" no --unity-batch many
check configure:fail 1 "^timings: setup $n; build \(batch 8\) failed after $n; total .* \(exit 1\)$" no --unity-batch 8
check build:fail 1 "^timings: setup $n; build \(ASan\+UBSan\) failed after $n; total .* \(exit 1\)$" no --sanitize
check build:term 143 "^timings: setup $n; build \(batch 8\) stopped by SIGTERM after $n; total .* \(exit 143\)$" no --unity-batch 8
check tests:fail 8 "^timings: setup $n; build \(batch 8\) $n; tests failed after $n; total .* \(exit 8\)$" no --unity-batch 8

# Root in a checkout another user owns (sudo bash tools/test.sh): setup as root, the rest as the
# owner, who gets back the folder an earlier run as root left behind.
if [ "$(id -u)" = 0 ] && id nobody >/dev/null 2>&1; then
  touch "$work/build/configure.log"
  chown -R nobody "$work"
  chown root "$work/build" "$work/build/configure.log"
  check none 0 "^timings: setup $n; build $n; services $n; tests $n; total $n on [0-9]+ cores \(exit 0\)$" yes
  called "^ctest as nobody in $work/build: " "the tests run as the checkout's owner"
  grep -q "^test: going on as nobody, the checkout's owner$" <<<"$out" ||
    { echo "FAIL as root: no line says the run goes on as nobody:"; sed 's/^/    /' <<<"$out"; failures=$((failures + 1)); }
  left=$(find "$work" ! -user nobody | head -n 3)
  [ -z "$left" ] || { echo "FAIL as root: not the owner's after the run: $left"; failures=$((failures + 1)); }
else
  echo "(not root: the run as root in another user's checkout is not tried)"
fi

if ((failures)); then
  echo "$failures failed"
  exit 1
fi
echo "tools/test.sh's last line holds in every case"
