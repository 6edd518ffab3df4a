#!/usr/bin/env bash
# Builds the Debian package of the runtime, build/calderix_<version>_amd64.deb (CPack; its
# dependencies are read from the programs' shared libraries by dpkg-shlibdeps). Installs only
# what building the package needs (tools/setup.sh --package) and builds only the programs, in the
# usual build folder with the flags it already has, with as many jobs as the memory allows
# (calderix_jobs in tools/env.sh; CALDERIX_JOBS overrides).
# Run as root in a checkout another user owns, it builds as that owner once setup is done.
# Install it with `sudo apt install ./build/calderix_<version>_amd64.deb`.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ -z "${CALDERIX_SETUP_DONE:-}" ]; then
  bash "$here/tools/setup.sh" --package
  # shellcheck source=tools/owner.sh
  . "$here/tools/owner.sh"
  calderix_go_on_as_owner package "$here/tools/package.sh" "$@"
fi
unset CALDERIX_SETUP_DONE
# shellcheck source=tools/env.sh
. "$here/tools/env.sh"
build=$CALDERIX_BUILD_DIR
calderix_configure
jobs=$(calderix_jobs)
echo "package: building with $jobs jobs"
ninja -C "$build" -j "$jobs" calderix calderix-headless calderix-widgets calderix_page_notices calderix_duckdb_stripped
rm -f "$build"/package/calderix_*.deb
# CPack's own step lines (install, strip, dependencies, archive) as they come, with the time so far.
echo "package: making the Debian package"
start=$SECONDS
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$build/package" 2>&1 | tee "$build/package.log" |
  while IFS= read -r line; do
    case "$line" in "CPack: "*) echo "package: ${line#CPack: } ($((SECONDS - start)) s)" ;; esac
  done; then
  cat "$build/package.log"
  exit 1
fi
for deb in "$build"/package/calderix_*_amd64.deb; do
  mv -f "$deb" "$build/"
  echo "package: $build/$(basename "$deb")"
done
