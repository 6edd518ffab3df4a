#!/usr/bin/env bash
# "Open Calderix at login" ticked after an upgrade replaced the running program's file: the
# entry names the program's path (which exists again: the new file is there), never
# "<path> (deleted)", carries TryExec, and desktop-file-validate accepts it.
# The program is a stand-in that links the login item's code (login_item_probe): copied into an
# installed layout, started, its file replaced the way dpkg replaces one (a new file renamed over
# it), then asked for the login item.
# Usage: login_item_upgrade.sh LOGIN_ITEM_PROBE
set -euo pipefail
probe=$1
work=$(mktemp -d /tmp/calderix-login-upgrade.XXXXXX)
trap 'rm -rf "$work"' EXIT
prefix=$work/usr
mkdir -p "$prefix/bin" "$prefix/share/applications"
printf '[Desktop Entry]\nType=Application\nName=Calderix\nExec=calderix\n' >"$prefix/share/applications/dev.calderix.Calderix.desktop"
cp "$probe" "$prefix/bin/calderix"

# Talked to through two named pipes: a coprocess's variables go with it once it ends, which it
# may do before the last answer is read.
mkfifo "$work/to" "$work/from"
XDG_CONFIG_HOME="$work/config" "$prefix/bin/calderix" <"$work/to" >"$work/from" &
pid=$!
exec {to}>"$work/to" {from}<"$work/from"
read -r -t 30 -u "$from" line || true
[ "$line" = ready ] || { echo "FAIL the program did not start (it said \"$line\")"; exit 1; }

cp "$probe" "$prefix/bin/calderix.dpkg-new"
mv -f "$prefix/bin/calderix.dpkg-new" "$prefix/bin/calderix"
echo go >&"$to"
read -r -t 30 -u "$from" state entry || true
wait "$pid" || true
[ "$state" = enabled ] || { echo "FAIL the login item is \"$state\", not enabled"; exit 1; }

failures=0
text=$(cat "$entry")
exec_line=$(sed -n 's/^Exec=//p' <<<"$text")
exec_path=${exec_line#\"}
exec_path=${exec_path%\"}
if [ "$exec_path" != "$prefix/bin/calderix" ] || [ ! -x "$exec_path" ]; then
  echo "FAIL Exec names \"$exec_line\", not the program at $prefix/bin/calderix"
  failures=$((failures + 1))
fi
if ! grep -qxF "TryExec=$prefix/bin/calderix" <<<"$text"; then
  echo "FAIL no TryExec=$prefix/bin/calderix in the entry"
  failures=$((failures + 1))
fi
if ! out=$(desktop-file-validate "$entry" 2>&1) || [ -n "$out" ]; then
  echo "FAIL desktop-file-validate: $out"
  failures=$((failures + 1))
fi
if ((failures)); then
  sed 's/^/    /' <<<"$text"
  exit 1
fi
echo "the login item written after the upgrade starts the new program"
