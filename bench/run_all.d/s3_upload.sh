#!/usr/bin/env bash
# A 200 MB upload from the S3 page in headless Chromium (bytes across the bridge in binary frames) beside
# the back end's own upload of the same file (`upload_paths`), against moto or s3rver
# (bench/pages/s3_upload.mjs): MB/s of each and their ratio.
# Usage: s3_upload.sh [BUILD_DIR]
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
src=$(cd "$here/../.." && pwd)
build=${1:-$src/build}
bin=$build/src/calderix-headless
[ -x "$bin" ] || { echo "s3_upload: skipped, no $bin"; exit 0; }
[ -x "${CALDERIX_CHROMIUM:-/usr/bin/chromium}" ] || { echo "s3_upload: skipped, no Chromium"; exit 0; }
cd "$src" && exec node bench/pages/s3_upload.mjs --mb "$(( 200 * ${CALDERIX_BENCH_SCALE:-1} ))" --host "$bin"
