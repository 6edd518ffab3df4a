#!/usr/bin/env bash
# Installs everything, builds and starts Calderix.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bash "$here/setup.sh"
source "$here/env.sh"
calderix_build
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$CALDERIX_BUILD_DIR/src/calderix" "$@"
fi
echo "No display found: starting under a virtual display (xvfb-run)." >&2
exec xvfb-run -a "$CALDERIX_BUILD_DIR/src/calderix" "$@"
