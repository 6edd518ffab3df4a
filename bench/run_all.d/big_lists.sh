#!/usr/bin/env bash
# Workspaces with 50,000 alarms and 50,000 buckets in headless Chromium against calderix-headless
# (bench/pages/big_lists.mjs): first row, DOM nodes, JS heap, workspace switches and scrolling.
# Target: a bounded page and a switch under 200 ms.
# Usage: big_lists.sh [BUILD_DIR]
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
src=$(cd "$here/../.." && pwd)
build=${1:-$src/build}
bin=$build/src/calderix-headless
[ -x "$bin" ] || { echo "big_lists: skipped, no $bin"; exit 0; }
[ -x "${CALDERIX_CHROMIUM:-/usr/bin/chromium}" ] || { echo "big_lists: skipped, no Chromium"; exit 0; }
cd "$src" && exec node bench/pages/big_lists.mjs --headless "$bin"
