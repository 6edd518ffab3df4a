#!/usr/bin/env bash
# Pictures of the update line in the real window under Xvfb (tests/smoke/update_scenes.js).
#   update_shots.sh CALDERIX OUT_FOLDER [build|package]     (NODE names node for window.sh)
# "build" runs the program as built; "package" first lays it out as an installed package would
# (<prefix>/bin/calderix, the app's desktop file, and dpkg's file list naming the program, read
# through DPKG_ADMINDIR as dpkg itself does). The lines the page showed are printed.
set -euo pipefail
bin=$1
out=$2
layout=${3:-build}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work" 2>/dev/null || true' EXIT
mkdir -p "$out"
unset DPKG_ADMINDIR
if [ "$layout" = package ]; then
  mkdir -p "$work/usr/bin" "$work/usr/share/applications" "$work/dpkg/info"
  cp "$bin" "$work/usr/bin/calderix"
  printf '[Desktop Entry]\nType=Application\nName=Calderix\nExec=calderix %%U\n' >"$work/usr/share/applications/dev.calderix.Calderix.desktop"
  printf '/.\n/usr\n/usr/bin\n%s\n' "$work/usr/bin/calderix" >"$work/dpkg/info/calderix.list"
  export DPKG_ADMINDIR=$work/dpkg
  bin=$work/usr/bin/calderix
fi
mkdir -p "$work/shots"
# The window check of window.sh (its fake AWS endpoint and home), with these scenes for pictures.
CALDERIX_SMOKE_SHOTS=$work/shots CALDERIX_SMOKE_SCENES=$here/update_scenes.js \
  bash "$here/window.sh" "$bin" "${NODE:-node}" >"$work/out" 2>"$work/err" || true
for f in "$work"/shots/*.png; do
  [ -e "$f" ] && cp "$f" "$out/$layout-$(basename "$f")"
done
cp "$work/err" "$out/$layout.err" 2>/dev/null || true
grep -o '"line":"[^"]*"' "$work/err" "$work/out" 2>/dev/null || true
grep 'picture saved\|FAIL' "$work/err" | sed "s|$work/shots/|$out/$layout-|" || true
