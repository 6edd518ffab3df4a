#!/usr/bin/env bash
# Builds the Debian package of the runtime, build/calderix_<version>_amd64.deb (CPack; its
# dependencies are read from the programs' shared libraries by dpkg-shlibdeps). Installs only
# what building the package needs (tools/setup.sh --package) and builds only the programs, in the
# usual build folder with the flags it already has, with as many jobs as the memory allows
# (calderix_jobs in tools/env.sh; CALDERIX_JOBS overrides).
# Install it with `sudo apt install ./build/calderix_<version>_amd64.deb`.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/tools/setup.sh" --package
# shellcheck source=tools/env.sh
. "$here/tools/env.sh"
build=$CALDERIX_BUILD_DIR
calderix_configure
jobs=$(calderix_jobs)
echo "package: building with $jobs jobs"
ninja -C "$build" -j "$jobs" calderix calderix-headless calderix-widgets calderix_page_notices calderix_duckdb_stripped
rm -f "$build"/package/calderix_*.deb
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$build/package" >"$build/package.log" 2>&1 ||
  { cat "$build/package.log"; exit 1; }
for deb in "$build"/package/calderix_*_amd64.deb; do
  mv -f "$deb" "$build/"
  echo "package: $build/$(basename "$deb")"
done
