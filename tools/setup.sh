#!/usr/bin/env bash
# Installs everything Calderix needs to build, run and test on Debian 12 (run as root).
# Idempotent: a second run only checks and returns within seconds.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

APT_PACKAGES=(
  build-essential g++ cmake ninja-build ccache pkg-config git curl ca-certificates xz-utils file
  libboost1.81-dev libboost-url1.81-dev
  libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libpugixml-dev libre2-dev libicu-dev libfmt-dev
  libsqlite3-dev sqlite3 libpg-query-dev
  libzstd-dev liblz4-dev libbz2-dev libsnappy-dev libbrotli-dev zlib1g-dev libzip-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libnotify-dev libsecret-1-dev
  libcairo2-dev libpango1.0-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  chromium xvfb xauth dbus dbus-x11 python3-dbusmock python3-dbus
  xdotool x11-utils x11-apps
  postgresql-15 postgresql-15-cron postgresql-client-15 redis-server redis-tools libhiredis-dev librdkafka-dev kcat goaccess
  brotli unzip
  awscli
  clang-14 libclang-rt-14-dev lld
)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${#missing[@]} Debian packages"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if ! command -v node >/dev/null || [ "$(node -p 'process.versions.node.split(".")[0]')" -lt 20 ]; then
  echo "setup: Node.js 20 or newer is required (found: $(node --version 2>/dev/null || echo none))" >&2
  exit 1
fi

# npm packages: pages toolchain, test doubles, DuckDB's library and header (from a committed lockfile).
stamp="$here/node_modules/.calderix-lock"
if [ ! -f "$stamp" ] || ! cmp -s "$here/package-lock.json" "$stamp"; then
  echo "setup: npm ci"
  (cd "$here" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
  cp "$here/package-lock.json" "$stamp"
fi

# DuckDB: the shared library and its C header, unpacked where CMake looks for them.
duck="$here/third_party/duckdb"
if [ ! -f "$duck/lib/libduckdb.so" ] || [ ! -f "$duck/include/duckdb.h" ]; then
  mkdir -p "$duck/lib" "$duck/include"
  cp "$here/node_modules/@duckdb/node-bindings-linux-x64/libduckdb.so" "$duck/lib/"
  hdr=$(find "$here/node_modules/duckdb" -name duckdb.h -path '*include/duckdb.h' | head -n 1)
  cp "$hdr" "$duck/include/duckdb.h"
fi
echo "setup: ready"
