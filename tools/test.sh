#!/usr/bin/env bash
# Installs everything, builds, starts the local servers the tests need and runs every test.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bash "$here/setup.sh"
source "$here/env.sh"
start=$SECONDS
calderix_build
echo "build: $((SECONDS - start)) s; $(ccache -s 2>/dev/null | grep -iE 'hits|misses' | tr -s ' ' | paste -sd ';' -)"
source "$here/services.sh"
services_start
trap services_stop EXIT
cd "$CALDERIX_BUILD_DIR"
ctest --output-on-failure --timeout 600 -j "${CALDERIX_JOBS:-$(nproc)}" "$@"
