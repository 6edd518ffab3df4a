#!/usr/bin/env bash
# Uploads by path in the real window under Xvfb (window.sh with tests/smoke/upload_scenes.js): a
# 12 MiB file chosen in the window's file dialog reaches S3 whole (read back and compared byte for
# byte), and a dropped folder's files all end done in the Transfers panel.
#   window_uploads.sh CALDERIX [NODE]      (CALDERIX_UPLOAD_SHOTS=<folder> keeps the pictures)
set -euo pipefail
bin=$1
node=${2:-node}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work" 2>/dev/null || true' EXIT

files=$work/files
mkdir -p "$files/album/deeper" "$work/shots"
head -c $((12 * 1048576 + 5)) /dev/urandom >"$files/chosen.bin"
printf 'first' >"$files/album/a.txt"
printf 'second one' >"$files/album/b.txt"
head -c 300000 /dev/urandom >"$files/album/deeper/c.bin"
printf 'const FILES = {"chosen":"%s","folder":"%s","back":"%s","dropped":3};\n' \
  "$files/chosen.bin" "$files/album" "$work/back.bin" >"$work/scenes.js"
cat "$here/upload_scenes.js" >>"$work/scenes.js"

rc=0
CALDERIX_SMOKE_SHOTS=$work/shots CALDERIX_SMOKE_SCENES=$work/scenes.js \
  bash "$here/window.sh" "$bin" "$node" >"$work/out" 2>"$work/err" || rc=$?
if [ -n "${CALDERIX_UPLOAD_SHOTS:-}" ]; then
  mkdir -p "$CALDERIX_UPLOAD_SHOTS" && cp "$work"/shots/*.png "$CALDERIX_UPLOAD_SHOTS"/ 2>/dev/null || true
fi
grep '^smoke: scene\|FAIL' "$work/err" || true
failed=0
if [ "$rc" != 0 ]; then
  echo "window_uploads: FAIL the window run ended with $rc"
  tail -40 "$work/err"
  failed=1
fi
for shot in upload-chosen upload-dropped; do
  [ -f "$work/shots/$shot.png" ] || { echo "window_uploads: FAIL the scene $shot did not finish"; failed=1; }
done
if cmp -s "$files/chosen.bin" "$work/back.bin"; then
  echo "window_uploads: ok   the chosen file read back from S3 is the file on disk ($(stat -c %s "$work/back.bin") bytes)"
else
  echo "window_uploads: FAIL the chosen file read back from S3 differs from the file on disk"
  failed=1
fi
exit $failed
