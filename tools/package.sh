#!/usr/bin/env bash
# Builds the Debian package of the runtime, build/calderix_<version>_amd64.deb (CPack; its
# dependencies are read from the programs' shared libraries by dpkg-shlibdeps). Builds only the
# programs, in the usual build folder with the flags it already has.
# Install it with `sudo apt install ./build/calderix_<version>_amd64.deb`.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/tools/setup.sh"
# shellcheck source=tools/env.sh
. "$here/tools/env.sh"
build=$CALDERIX_BUILD_DIR
cmake -S "$CALDERIX_SRC" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; exit 1; }
ninja -C "$build" -j "${CALDERIX_JOBS:-$(nproc)}" calderix calderix-headless calderix-widgets calderix_page_notices
rm -f "$build"/package/calderix_*.deb
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$build/package" >"$build/package.log" 2>&1 ||
  { cat "$build/package.log"; exit 1; }
for deb in "$build"/package/calderix_*_amd64.deb; do
  mv -f "$deb" "$build/"
  echo "package: $build/$(basename "$deb")"
done
