#!/usr/bin/env bash
# `sudo bash tools/run.sh` from a user's session starts the window as that user, on that user's
# display, with that user's HOME. Run as root on a machine where a throw-away account may be
# made: it creates the account "calderix-run-check" with sudo rights, gives it an Xvfb display of
# its own (:77), runs tools/run.sh through sudo in that account's shell with only DISPLAY set,
# then reads the window's owner, display and HOME from the running program, and finds its
# window on that display. Everything it made is removed at the end. Exit 0 when all hold.
#   bash tests/smoke/run_through_sudo.sh [DISPLAY_NUMBER]
set -uo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
num="${1:-77}"
user=calderix-run-check
[ "$(id -u)" = 0 ] || { echo "run as root" >&2; exit 77; }
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "needs Xvfb and xdotool" >&2; exit 77; }
if ! command -v sudo >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends sudo >/dev/null || exit 77
fi

made_user=0 xvfb=0 runner=0
cleanup() {
  [ "$runner" != 0 ] && kill -- "-$runner" 2>/dev/null
  for p in $(pgrep -u "$user" 2>/dev/null); do kill "$p" 2>/dev/null; done
  sleep 1
  for p in $(pgrep -u "$user" 2>/dev/null); do kill -9 "$p" 2>/dev/null; done
  [ "$xvfb" != 0 ] && kill "$xvfb" 2>/dev/null
  rm -f /etc/sudoers.d/calderix-run-check
  ((made_user)) && userdel -r "$user" 2>/dev/null
}
trap cleanup EXIT

if ! id "$user" >/dev/null 2>&1; then
  useradd -m -s /bin/bash "$user" && made_user=1
fi
home="$(getent passwd "$user" | cut -d: -f6)"
echo "$user ALL=(ALL) NOPASSWD: ALL" >/etc/sudoers.d/calderix-run-check
chmod 440 /etc/sudoers.d/calderix-run-check
mkdir -p "$home/.aws" && printf '[profile run-check]\nregion = eu-west-1\n' >"$home/.aws/config"
chown -R "$user:" "$home/.aws"

# The user's own display.
runuser -u "$user" -- Xvfb ":$num" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -S "/tmp/.X11-unix/X$num" ] && break; sleep 0.2; done

# The user's shell runs sudo with DISPLAY set and nothing else of root's.
setsid runuser -u "$user" -- env -i "HOME=$home" "USER=$user" "LOGNAME=$user" PATH=/usr/bin:/bin "DISPLAY=:$num" \
  bash -c "cd ~ && sudo bash '$src/tools/run.sh'" >"/tmp/run_through_sudo.$num.log" 2>&1 &
runner=$!

# The program of this run is the one on display :$num (other programs may run on this machine).
on_display() {
  for p in $(pgrep -x calderix); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "DISPLAY=:$num" && echo "$p"
  done
}
pid=""
for _ in $(seq 600); do
  for p in $(on_display); do
    if [ "$(ps -o user= -p "$p")" != "$user" ]; then echo "FAIL: calderix on :$num runs as $(ps -o user= -p "$p")"; exit 1; fi
  done
  pid="$(pgrep -u "$user" -x calderix | head -n 1)"
  [ -n "$pid" ] && break
  kill -0 "$runner" 2>/dev/null || break
  sleep 1
done
if [ -z "$pid" ]; then
  echo "FAIL: no calderix process of $user; run.sh said:"
  tail -n 20 "/tmp/run_through_sudo.$num.log"
  exit 1
fi
owner="$(ps -o user= -p "$pid")"
env_of() { tr '\0' '\n' <"/proc/$pid/environ" | sed -n "s/^$1=//p"; }
display="$(env_of DISPLAY)"
phome="$(env_of HOME)"
window=""
for _ in $(seq 60); do
  window="$(DISPLAY=":$num" xdotool search --onlyvisible --name Calderix 2>/dev/null | head -n 1)"
  [ -n "$window" ] && break
  sleep 1
done
wpid="$( [ -n "$window" ] && DISPLAY=":$num" xdotool getwindowpid "$window" 2>/dev/null)"
echo "calderix pid $pid: user=$owner DISPLAY=$display HOME=$phome window=${window:-none} (window pid ${wpid:-?})"
grep '^run:' "/tmp/run_through_sudo.$num.log"
ok=1
[ "$owner" = "$user" ] || { echo "FAIL: owner is $owner, not $user"; ok=0; }
[ "$display" = ":$num" ] || { echo "FAIL: DISPLAY is '$display', not :$num"; ok=0; }
[ "$phome" = "$home" ] || { echo "FAIL: HOME is '$phome', not $home"; ok=0; }
[ -n "$window" ] || { echo "FAIL: no Calderix window on :$num"; ok=0; }
grep -q 'xvfb-run' "/tmp/run_through_sudo.$num.log" && { echo "FAIL: run.sh fell back to xvfb-run"; ok=0; }
((ok)) && echo "PASS: the window runs as $user on :$num with HOME $home"
((ok))
