#!/usr/bin/env bash
# `calderix-headless --serve` ends through its shutdown (exit 0) on a hang-up as on an interrupt
# or a termination request, instead of being killed by the signal's default action.
set -euo pipefail
bin=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/config
for sig in HUP TERM INT; do
  fifo=$home/out.$sig
  mkfifo "$fifo"
  "$bin" --serve >"$fifo" 2>"$home/err.$sig" &
  pid=$!
  exec 3<"$fifo"
  # The host is up once it has printed its address (a blocking read, no polling).
  url=""
  while IFS= read -r line <&3; do
    case $line in CALDERIX_HEADLESS_URL=*) url=${line#*=}; break ;; esac
  done
  [ -n "$url" ] || { echo "SIG$sig: the host printed no address"; cat "$home/err.$sig"; exit 1; }
  kill -s "$sig" "$pid"
  status=0
  wait "$pid" || status=$?
  exec 3<&-
  [ "$status" = 0 ] || { echo "SIG$sig: exit status $status, want 0"; cat "$home/err.$sig"; exit 1; }
  echo "SIG$sig: ended through the shutdown"
done
