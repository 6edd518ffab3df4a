#!/usr/bin/env bash
# calderix-widgets' command line as a new user meets it, and against the desktop program's writer:
#   widgets_cli.sh CALDERIX_WIDGETS [CALDERIX_HEADLESS]
set -euo pipefail
bin=$1
headless=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
root=$(mktemp -d /tmp/calderix-widgets-cli-XXXXXX)
trap 'rm -rf "$root"' EXIT
export HOME=$root/home XDG_CONFIG_HOME=$root/config XDG_DATA_HOME=$root/data CALDERIX_WIDGETS_DIR=$root/widgets
export CALDERIX_WIDGETS_FONT="DejaVu Sans"
mkdir -p "$HOME"
fail() { echo "FAIL: $*"; exit 1; }
field() { python3 -c "import json,sys; d=json.load(open(sys.argv[1])); print(eval(sys.argv[2]))" "$@"; }

# A bad option: one line and the hint to --help on stderr, nothing on stdout, exit 2.
set +e
"$bin" --timeline nonsense >"$root/out" 2>"$root/err"; rc=$?
set -e
[ "$rc" -eq 2 ] || fail "a bad option exited with $rc"
[ ! -s "$root/out" ] || fail "a bad option printed on stdout"
grep -q "^Try 'calderix-widgets --help'" "$root/err" || fail "no hint on stderr"

# Before calderix ever ran: no folder, no files.
at=1768478400000
"$bin" --timeline alarms --at $at >"$root/t.json"
[ "$(field "$root/t.json" "[e['display'] for e in d['entries']]")" = "['unavailable', 'unavailable', 'unavailable', 'unavailable', 'unavailable']" ] ||
  fail "timeline without files: $(cat "$root/t.json")"
[ "$(field "$root/t.json" "d['reloadAt']")" = "$((at + 300000))" ] || fail "reload date"
[ "$("$bin" --default alarm)" = "null" ] || fail "a default pin without pins"
[ "$("$bin" --entities metric)" = "[]" ] || fail "suggestions without pins"
[ "$("$bin" --entities alarm gone)" = '[{"id":"gone","name":"Removed from Calderix","detail":""}]' ] || fail "a removed pin"

# The gallery shows the preview widgets; an added alarms widget says it is not watching.
"$bin" --render-png "$root/gallery" --preview --at $at >/dev/null
[ "$(field "$root/gallery/alarms-small.json" "[e['text'] for e in d['elements'] if e['role']=='count']")" = "['4']" ] ||
  fail "the gallery's alarms widget"
[ "$(field "$root/gallery/metric-medium.json" "[e['text'] for e in d['elements'] if e['role']=='label']")" = "['orders-db CPU']" ] ||
  fail "the gallery's metric widget"
"$bin" --render-png "$root/new" --at $at >/dev/null
for size in small medium; do
  dump=$root/new/alarms-$size.json
  [ -s "$root/new/alarms-$size.png" ] || fail "no alarms-$size.png"
  [ "$(field "$dump" "d['display']")" = "unavailable" ] || fail "display of a new alarms widget"
  [ "$(field "$dump" "d['link']")" = "calderix://alarms" ] || fail "link of a new alarms widget"
  [ "$(field "$dump" "[e['text'] for e in d['elements'] if e['role'] in ('title','detail')]")" = \
    "['Not watching', 'Open Calderix and turn on alarm notifications.']" ] || fail "texts of a new alarms widget"
done
[ "$(field "$root/new/metric-small.json" "d['link']")" = "None" ] || fail "a metric widget without a pin has a link"

# The desktop program's writer: a watch configured with no targets reads as not watching.
if [ -n "$headless" ] && [ -x "$headless" ]; then
  "$headless" --invoke alarm_watch_configure '{"config":{"targets":[],"intervalSeconds":60}}' >/dev/null
  [ -f "$CALDERIX_WIDGETS_DIR/alarms.json" ] || fail "the writer wrote no alarms.json"
  "$bin" --timeline alarms >"$root/t2.json"
  [ "$(field "$root/t2.json" "sorted(set(e['display'] for e in d['entries']))")" = "['notWatching']" ] ||
    fail "after alarm_watch_configure: $(cat "$root/t2.json")"
  "$bin" --render-png "$root/off" >/dev/null
  [ "$(field "$root/off/alarms-small.json" "[e['text'] for e in d['elements'] if e['role']=='detail']")" = \
    "['Alarm notifications are off in Calderix.']" ] || fail "the not-watching message"
  echo "ok (with the desktop program's writer)"
else
  echo "ok (calderix-headless not built: the writer step was skipped)"
fi
