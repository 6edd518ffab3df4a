#!/usr/bin/env bash
# calderix-headless with HOME on a small tmpfs that fills up: a save fails with a sentence that
# says the disk is full (the command's error, which the page shows), the previous settings file
# stays whole, nothing half-written is left, nothing crashes, and logging does not fail the
# commands that log. The tunnels' save and an activity entry say the disk is full too (an
# entry that was not saved is an error, never `false` with success). Needs to mount a tmpfs
# (root); exits 77 (skipped) where it cannot.
set -euo pipefail
bin=$1
mnt=$(mktemp -d)
if ! mount -t tmpfs -o size=256k,mode=0700 tmpfs "$mnt" 2>/dev/null; then
  rmdir "$mnt"
  echo "skipped: cannot mount a tmpfs here (needs root)"
  exit 77
fi
trap 'umount -l "$mnt"; rmdir "$mnt"' EXIT
export HOME=$mnt/home
unset XDG_CONFIG_HOME XDG_STATE_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_RUNTIME_DIR
mkdir -p "$HOME"
setting=$HOME/.config/dev.calderix.Calderix/menu-bar.json
"$bin" --invoke set_menu_bar '{"show":false}' >/dev/null
[ "$(cat "$setting")" = '{"show":false}' ] || { echo "FAILED: the first save did not land"; exit 1; }
dd if=/dev/zero of="$mnt/filler" bs=4k 2>/dev/null || true
status=0
set +e
err=$("$bin" --invoke set_menu_bar '{"show":true}' 2>&1 >/dev/null)
code=$?
logged=$("$bin" --invoke log_client_event '{"level":"warn","message":"logged while the disk is full"}' 2>&1)
log_code=$?
tunnels=$("$bin" --invoke set_tunnel_max_sessions '{"max":3}' 2>&1)
activity=$("$bin" --invoke log_activity_entry '{"connectionId":"c1","provider":"aws","bucketName":"b","actionType":"upload","status":"success","enableActivityLog":true}' 2>&1)
activity_code=$?
set -e
grep -q "Could not save the tunnels to this computer's app data folder: the disk is full." <<<"$tunnels" ||
  { echo "FAILED: the tunnels' save does not say the disk is full: $tunnels"; status=1; }
[ $activity_code = 1 ] || { echo "FAILED: an activity entry not saved ended with $activity_code (want 1): $activity"; status=1; }
grep -q "The activity entry was not saved. Could not write to .*: the disk is full." <<<"$activity" ||
  { echo "FAILED: the activity entry does not say the disk is full: $activity"; status=1; }
[ $code = 1 ] || { echo "FAILED: the save on a full disk ended with $code (want 1: a refusal, not a crash)"; status=1; }
grep -q "the disk is full" <<<"$err" || { echo "FAILED: no sentence about the full disk: $err"; status=1; }
[ "$(cat "$setting")" = '{"show":false}' ] || { echo "FAILED: the previous settings file changed: $(cat "$setting")"; status=1; }
left=$(find "$HOME" -name '.calderix-*.tmp')
[ -z "$left" ] || { echo "FAILED: left behind: $left"; status=1; }
[ $log_code = 0 ] && [ "$logged" = null ] || { echo "FAILED: logging failed the command ($log_code): $logged"; status=1; }
[ $status = 0 ] && echo "ok: $err"
exit $status
