#!/usr/bin/env bash
# Single instance: run under dbus-run-session and xvfb-run. A second `calderix calderix://alarms`
# hands its URL to the running program, whose page then receives "app-link".
# With "xdg-open" as the second argument the link goes through `xdg-open calderix://alarms`
# instead, found through the app's desktop file (its Exec and MimeType lines as shipped).
# With "quit" the second start is `calderix --quit`: the running program's quit action (Ctrl+Q in
# its window) ends it with status 0, and the second start says it asked.
set -euo pipefail
bin=$1
via=${2:-direct}
home=$(mktemp -d)
first=
cleanup() {
  if [ -n "$first" ] && kill -0 "$first" 2>/dev/null; then kill "$first"; fi
  # The web view's helper processes may still be writing their caches as the program ends; a
  # folder left behind in /tmp is no failure of the check.
  rm -rf "$home" 2>/dev/null || true
}
trap cleanup EXIT
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache XDG_DATA_HOME=$home/data

"$bin" --smoke-await-link >"$home/first.out" 2>"$home/first.err" &
first=$!
# Wait (at most 60 s) until the first program's page listens for "app-link".
for _ in $(seq 600); do
  grep -q '^smoke: ready' "$home/first.out" && break
  kill -0 "$first" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q '^smoke: ready' "$home/first.out"; then
  echo "the first program did not get ready"; cat "$home/first.err"; exit 1
fi

# The second launch must hand over and end at once.
if [ "$via" = xdg-open ]; then
  src=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  entry=
  for e in "$src/data/dev.calderix.Calderix.desktop" "$src/data/calderix.desktop"; do
    if [ -z "$entry" ] && [ -f "$e" ]; then entry=$e; fi
  done
  mkdir -p "$XDG_DATA_HOME/applications"
  # The shipped entry, with its program named by path (the build is not on PATH).
  sed "s|^Exec=calderix |Exec=$bin |" "$entry" >"$XDG_DATA_HOME/applications/dev.calderix.Calderix.desktop"
  grep -q '^Exec=.* %[uU]' "$XDG_DATA_HOME/applications/dev.calderix.Calderix.desktop" || { echo "Exec passes no URL"; exit 1; }
  export XDG_DATA_DIRS=$XDG_DATA_HOME:/usr/share
  xdg-mime default dev.calderix.Calderix.desktop x-scheme-handler/calderix
  echo "xdg-mime: $(xdg-mime query default x-scheme-handler/calderix)"
  timeout 30 xdg-open calderix://alarms
elif [ "$via" = quit ]; then
  said=$(timeout 30 "$bin" --quit)
  [ "$said" = "Asked the running Calderix to quit." ] || { echo "calderix --quit said: $said"; exit 1; }
else
  timeout 30 "$bin" calderix://alarms
fi
status=0
wait "$first" || status=$?
first=
cat "$home/first.err"
if [ "$status" -ne 0 ]; then
  echo "the first program ended with $status instead of receiving app-link"; exit 1
fi
if [ "$via" = quit ]; then
  echo "calderix --quit ended the running program"
  exit 0
fi
echo "app-link reached the running program"
