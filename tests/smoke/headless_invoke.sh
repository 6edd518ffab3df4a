#!/usr/bin/env bash
# `calderix-headless --invoke`: one command's JSON answer (exit 0) or its error sentence (exit 1).
set -euo pipefail
bin=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/config
want="\"$home/config/dev.calderix.Calderix\""
got=$("$bin" --invoke data_folder_path '{}')
[ "$got" = "$want" ] || { echo "data_folder_path printed $got, want $want"; exit 1; }
if err=$("$bin" --invoke no_such_command '{}' 2>&1); then echo "an unknown command succeeded"; exit 1; fi
[ -n "$err" ] || { echo "no error sentence"; exit 1; }
echo "ok: $got; refused: $err"
