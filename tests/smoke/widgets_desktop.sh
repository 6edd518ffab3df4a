#!/usr/bin/env bash
# calderix-widgets on a real X display (run under xvfb-run): three widgets from an instances file
# give three windows; a click on the alarms widget opens calderix://alarms through the desktop's
# scheme handler (a stub in a temporary XDG_DATA_HOME); a replaced alarms.json shows at once,
# without waiting for the timeline's reload; a second start opens the gallery.
set -euo pipefail
bin=$1
here=$(cd "$(dirname "$0")" && pwd)
fixtures=$here/../fixtures/widgets
for tool in xdotool xwininfo xwd dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
# A private session bus: the single-instance check must not meet a copy the user runs.
if [ -z "${WIDGETS_SMOKE_IN_SESSION:-}" ]; then
  WIDGETS_SMOKE_IN_SESSION=1 exec dbus-run-session -- bash "$0" "$@"
fi

root=$(mktemp -d /tmp/calderix-widgets-smoke-XXXXXX)
pid=""
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null || true; rm -rf "$root"; }
trap cleanup EXIT
export HOME=$root/home XDG_CONFIG_HOME=$root/config XDG_DATA_HOME=$root/data CALDERIX_WIDGETS_DIR=$root/widgets
export CALDERIX_WIDGETS_FONT="DejaVu Sans" GDK_BACKEND=x11 NO_AT_BRIDGE=1
mkdir -p "$HOME" "$XDG_CONFIG_HOME/calderix-widgets" "$XDG_DATA_HOME/applications" "$CALDERIX_WIDGETS_DIR"

# The stub handler of calderix: links writes each link it is given.
cat >"$root/handler.sh" <<SH
#!/bin/sh
printf '%s\n' "\$1" >>"$root/opened"
SH
chmod +x "$root/handler.sh"
cat >"$XDG_DATA_HOME/applications/calderix-stub.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Calderix stub
Exec=$root/handler.sh %u
MimeType=x-scheme-handler/calderix;
NoDisplay=true
DESKTOP
printf '[Default Applications]\nx-scheme-handler/calderix=calderix-stub.desktop\n' >"$XDG_CONFIG_HOME/mimeapps.list"

cp "$fixtures/alarms-not-watching.json" "$CALDERIX_WIDGETS_DIR/alarms.json"
cat >"$XDG_CONFIG_HOME/calderix-widgets/instances.json" <<JSON
{"widgets":[
 {"id":"w-alarms","kind":"dev.calderix.Calderix.widgets.alarms","size":"small","pin":null,"position":{"x":10,"y":10},"onTop":false},
 {"id":"w-alarm","kind":"dev.calderix.Calderix.widgets.alarm","size":"medium","pin":"p1","position":{"x":200,"y":10},"onTop":false},
 {"id":"w-metric","kind":"dev.calderix.Calderix.widgets.metric","size":"small","pin":null,"position":{"x":10,"y":200},"onTop":true}
]}
JSON

# Polls a condition for up to $1 tenths of a second.
wait_for() {
  local tries=$1; shift
  for _ in $(seq "$tries"); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}
windows() { xwininfo -root -tree | grep -c '"Calderix widget: ' || true; }
three_windows() { [ "$(windows)" -eq 3 ]; }

"$bin" >"$root/host.log" 2>&1 &
pid=$!
wait_for 200 three_windows || { echo "want 3 widget windows, have $(windows)"; xwininfo -root -tree; cat "$root/host.log"; exit 1; }
xwininfo -root -tree | grep '"Calderix widget: ' | grep -q '170x170' || { echo "no 170x170 window"; exit 1; }
xwininfo -root -tree | grep '"Calderix widget: CloudWatch alarm"' | grep -q '364x170' || { echo "no 364x170 alarm window"; exit 1; }
alarms=$(xdotool search --name '^Calderix widget: Alarms firing$' | head -1)

danger_pixels() { xwd -silent -id "$alarms" -out "$root/alarms.xwd" && python3 "$here/widgets_xwd.py" "$root/alarms.xwd" F2716B; }
no_danger() { [ "$(danger_pixels)" -eq 0 ]; }
some_danger() { [ "$(danger_pixels)" -gt 50 ]; }
wait_for 50 no_danger || { echo "a widget that is not watching shows the firing colour"; exit 1; }

# The writer's way: a finished temporary file renamed over the target (the golden file, written now).
sed "s/\"updatedMs\":1768478400000/\"updatedMs\":$(date +%s%3N)/" "$fixtures/alarms.json" >"$CALDERIX_WIDGETS_DIR/.alarms.json.1.tmp"
mv "$CALDERIX_WIDGETS_DIR/.alarms.json.1.tmp" "$CALDERIX_WIDGETS_DIR/alarms.json"
wait_for 100 some_danger || { echo "the replaced alarms.json did not show"; exit 1; }

xdotool mousemove --sync --window "$alarms" 40 40 click 1
opened() { [ -f "$root/opened" ] && grep -qx 'calderix://alarms' "$root/opened"; }
wait_for 100 opened || { echo "calderix://alarms was not opened"; cat "$root/host.log"; exit 1; }

# The menu: right-click the metric widget, then Edit widget…, Size, Keep on top, Add widget…,
# Remove widget.
metric=$(xdotool search --name '^Calderix widget: CloudWatch metric$' | head -1)
mapped() { xdotool search --onlyvisible --classname calderix-widgets 2>/dev/null | wc -l; }
before=$(mapped)
xdotool mousemove --sync --window "$metric" 40 40 click 3
menu_open() { [ "$(mapped)" -gt "$before" ]; }
wait_for 50 menu_open || { echo "no menu on a right-click"; exit 1; }
xdotool key --delay 80 Down Down Down Down Down Return
two_windows() { [ "$(windows)" -eq 2 ]; }
wait_for 100 two_windows || { echo "Remove widget left $(windows) windows"; exit 1; }
saved_two() { [ "$(grep -c '"kind"' "$XDG_CONFIG_HOME/calderix-widgets/instances.json")" -eq 2 ]; }
wait_for 50 saved_two || { echo "instances.json still holds the removed widget"; exit 1; }
grep -q '"w-metric"' "$XDG_CONFIG_HOME/calderix-widgets/instances.json" && { echo "the metric widget is still saved"; exit 1; }

gallery() { xdotool search --name '^Add widget$' >/dev/null; }
if gallery; then echo "the gallery opened without being asked"; exit 1; fi
"$bin" >>"$root/host.log" 2>&1
wait_for 100 gallery || { echo "a second start did not open the gallery"; exit 1; }
echo "ok: 3 windows, live reload, link opened, removed through the menu, gallery on second start"
