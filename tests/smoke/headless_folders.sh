#!/usr/bin/env bash
# calderix-headless started under umask 000 in a home with no base folders: every folder it
# makes is 0700, and the temporary file a save cut short left in the data folder is gone after
# start (one just being written by another run stays).
set -euo pipefail
bin=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home
unset XDG_CONFIG_HOME XDG_STATE_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_RUNTIME_DIR
data=$home/.config/dev.calderix.Calderix
(umask 077 && mkdir -p "$data")
touch -d '2 hours ago' "$data/.calderix-AbCdEf.tmp"
touch "$data/.calderix-GhIjKl.tmp"
umask 000
"$bin" --invoke log_client_event '{"level":"warn","message":"started under umask 000"}' >/dev/null
status=0
if [ -e "$data/.calderix-AbCdEf.tmp" ]; then echo "FAILED: the stale temporary file is still there"; status=1; fi
if [ ! -e "$data/.calderix-GhIjKl.tmp" ]; then echo "FAILED: a fresh temporary file was removed"; status=1; fi
[ -s "$home/.local/state/dev.calderix.Calderix/logs/calderix.log" ] || { echo "FAILED: no log"; status=1; }
open=$(find "$home" -mindepth 1 -type d -perm /077 -printf '%m %p\n')
if [ -n "$open" ]; then echo "FAILED: folders open to others:"; echo "$open"; status=1; fi
[ $status = 0 ] && echo "ok: $(find "$home" -mindepth 1 -type d | wc -l) folders, all 0700; the stale temporary file is gone"
exit $status
