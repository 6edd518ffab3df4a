#!/usr/bin/env bash
# The real window under Xvfb: `calderix --smoke` on a fresh home folder.
set -euo pipefail
bin=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache XDG_DATA_HOME=$home/data
exec xvfb-run -a -s "-screen 0 1440x900x24" "$bin" --smoke
